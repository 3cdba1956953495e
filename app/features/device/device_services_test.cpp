/*
 * Checks three device services as they behave on the desktop: the stored switches, the push
 * registration and the share service. The first two run over the fixture's local store, and the
 * push test also counts requests at a fixture HTTP service.
 */
#include <gtest/gtest.h>

#include "data/api_client.h"
#include "data/store/local_store_test_fixture.h"
#include "features/device/device_preferences.h"
#include "fixture_service.h"
#include "services/push_service.h"
#include "services/share_service.h"
#include "test_support.h"

namespace quorvel {
namespace {

using test::FixtureReply;

// Adds nothing to the store fixture; it only gives these tests their own suite name.
class DeviceServicesTest : public test::LocalStoreTest {};

TEST_F(DeviceServicesTest, SwitchesReadTheirDefaultsAndOnlyExactTrue) {
  DevicePreferences preferences(*store);
  EXPECT_FALSE(test::await(preferences.biometricLock()));
  EXPECT_FALSE(test::await(preferences.keepOpenedPapers()));
  EXPECT_TRUE(test::await(preferences.wifiOnly()));

  test::await(preferences.setBiometricLock(true));
  test::await(preferences.setWifiOnly(false));
  EXPECT_TRUE(test::await(preferences.biometricLock()));
  EXPECT_FALSE(test::await(preferences.wifiOnly()));
  // Reads the raw text under its literal key, so renaming the key or changing the stored form
  // fails here instead of losing users' settings.
  EXPECT_EQ(test::await(store->value(QStringLiteral("device_download_wifi_only"))), QStringLiteral("false"));

  // Text other than the exact "true" is off, the empty text included.
  for (const char* stored : {"TRUE", "1", "yes", ""}) {
    test::await(store->setValue(QStringLiteral("device_keep_opened_papers"), QString::fromLatin1(stored)));
    EXPECT_FALSE(test::await(preferences.keepOpenedPapers())) << stored;
  }
  EXPECT_FALSE(test::await(LocalAuthBiometricAuthenticator().isSupported()));
}

// Unregistering removes the stored id whether the service fails, as with the 500 below, or is not
// asked at all.
TEST_F(DeviceServicesTest, UnregisterForgetsTheDeviceWhateverTheService) {
  test::FixtureService service;
  ApiClient client(QString::fromStdString(service.origin() + "/api/v1"), clock);
  PushService push(client, *store);
  // The callback fails the test if a push message is ever delivered.
  test::await(push.initialize([](const Json&) { ADD_FAILURE() << "no push on the desktop"; }));
  EXPECT_FALSE(push.registered());

  // Nothing stored: nothing sent.
  test::await(push.unregister());
  EXPECT_EQ(service.requestCount(), 0u);

  test::await(store->setValue(QStringLiteral("push_device_id"), QStringLiteral("dev/1")));
  service.on("DELETE", "/api/v1/me/push-devices/dev/1", FixtureReply::json(500, "{}"));
  test::await(push.unregister());
  ASSERT_EQ(service.requestCount(), 1u);
  // The slash in the id is escaped, so dev/1 stays one path segment.
  EXPECT_EQ(service.lastRequest().target, "/api/v1/me/push-devices/dev%2F1");
  EXPECT_EQ(test::await(store->value(QStringLiteral("push_device_id"))), std::nullopt);

  test::await(store->setValue(QStringLiteral("push_device_id"), QStringLiteral("dev2")));
  // With false the id is forgotten locally without a request: the count stays at 1 from the call
  // before.
  test::await(push.unregister(false));
  EXPECT_EQ(service.requestCount(), 1u);
  EXPECT_EQ(test::await(store->value(QStringLiteral("push_device_id"))), std::nullopt);
}

// Initializing and disposing emits no shared item, and closed() reports the disposal.
TEST(ShareService, StaysSilentAndCloses) {
  ShareService share;
  int items = 0;
  QObject::connect(&share, &ShareService::shared, [&] { ++items; });
  share.initialize();
  share.dispose();
  EXPECT_TRUE(share.closed());
  EXPECT_EQ(items, 0);
}

}  // namespace
}  // namespace quorvel
