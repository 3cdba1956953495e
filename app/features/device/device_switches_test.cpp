/*
 * Checks DeviceSwitches over a real store: defaults, loading, a change that is kept, and a write
 * that fails. The failing case replaces the writer and follows the value, the message and the
 * notifications through one call of set.
 */
#include "features/device/device_switches.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "data/store/local_store_test_fixture.h"
#include "features/device/dev_biometric.h"
#include "test_support.h"

namespace quorvel {
namespace {

class DeviceSwitchesTest : public test::LocalStoreTest {};

// A second DeviceSwitches over the same store stands in for a later visit to the screen: it must
// read back the change that the first one wrote.
TEST_F(DeviceSwitchesTest, AFreshDeviceShowsTheDefaultsAndAKeptChangeSticks) {
  const LocalAuthBiometricAuthenticator none;
  DeviceSwitches switches(DevicePreferences(*store), none);
  EXPECT_TRUE(switches.value(DeviceSwitch::wifiOnly));
  // Stored before load, so the off value below comes from reading "yes" and not from the untouched
  // default.
  test::await(store->setValue(QStringLiteral("device_keep_opened_papers"), QStringLiteral("yes")));
  test::await(switches.load());
  ASSERT_TRUE(switches.loaded());
  EXPECT_TRUE(switches.value(DeviceSwitch::wifiOnly));
  EXPECT_FALSE(switches.value(DeviceSwitch::keepOpenedPapers)) << "only \"true\" is on";
  EXPECT_FALSE(switches.value(DeviceSwitch::biometricLock));
  EXPECT_FALSE(switches.biometricSupported());

  EXPECT_EQ(test::await(switches.set(DeviceSwitch::wifiOnly, false)), std::nullopt);
  EXPECT_FALSE(switches.value(DeviceSwitch::wifiOnly));
  EXPECT_EQ(test::await(store->value(QStringLiteral("device_download_wifi_only"))), QStringLiteral("false"));

  // Declared before the switches, which keep a reference to it.
  const SimulatedBiometricAuthenticator fingerprint(true);
  DeviceSwitches withSensor(DevicePreferences(*store), fingerprint);
  test::await(withSensor.load());
  EXPECT_TRUE(withSensor.biometricSupported());
  EXPECT_FALSE(withSensor.value(DeviceSwitch::wifiOnly));
}

TEST_F(DeviceSwitchesTest, AFailedWriteGoesBackToTheKeptValueAndSaysWhy) {
  const SimulatedBiometricAuthenticator fingerprint(true);
  int writes = 0;
  DeviceSwitches switches(DevicePreferences(*store), fingerprint,
                          [&writes](DeviceSwitch, bool) -> QCoro::Task<> {
                            ++writes;
                            throw std::runtime_error("disk full");
                            // Makes the lambda a coroutine, though it is not reached. Without it
                            // the exception would leave the call itself instead of arriving
                            // through the awaited task.
                            co_return;
                          });
  test::await(switches.load());
  // Counting starts after load, whose own notification would otherwise make the total 3.
  int notified = 0;
  QObject::connect(&switches, &ChangeNotifier::changed, [&] { ++notified; });

  QCoro::Task<std::optional<QString>> setting = switches.set(DeviceSwitch::biometricLock, true);
  const std::optional<QString> failure = test::await(std::move(setting));
  ASSERT_TRUE(failure);
  EXPECT_TRUE(failure->contains(QStringLiteral("couldn’t be saved"))) << failure->toStdString();
  // The message carries the cause as well as the general sentence.
  EXPECT_TRUE(failure->contains(QStringLiteral("disk full"))) << failure->toStdString();
  EXPECT_FALSE(switches.value(DeviceSwitch::biometricLock));
  EXPECT_EQ(notified, 2) << "shown at once, then put back";
  EXPECT_EQ(writes, 1);
  // The replaced writer does not reach the store, so the stored switch still reads as off.
  EXPECT_EQ(test::await(DevicePreferences(*store).biometricLock()), false);
}

}  // namespace
}  // namespace quorvel
