/*
 * Owns one set of desktop services per test and takes it down in a fixed order. The constructor
 * scripts the replies for the profile and the token's removal, then makes the preferences and
 * finally the locator, which is handed the other members. Construction does not sign anyone in: a
 * test calls signIn() before it relies on a user.
 */
#pragma once

// The desktop locator over the application controller's real services, the
// fixture service, the fake clock and a scriptable platform, for the tests
// of the coordinators that run while a user is signed in.

#include <gtest/gtest.h>

#include <memory>

#include "data/api/quorvel_api.h"
#include "data/service_test_fixture.h"
#include "desktop/native/scriptable_desktop_platform.h"
#include "desktop/navigation/desktop_navigator.h"
#include "desktop/state/desktop_services.h"
#include "desktop/state/preferences_controller.h"
#include "state/app_stack_test_fixture.h"
#include "state/toasts.h"

namespace quorvel::test {

class CoordinatorTest : public ServiceTest, public AppStack {
 protected:
  CoordinatorTest() : AppStack(service, client, clock) {
    service.on("GET", api("/users/me"),
               FixtureReply::json(200, R"({"id":"u1","name":"Ada","email":"a@b.c"})"));
    service.on("DELETE", api("/me/tokens/current"), FixtureReply::json(204, ""));
    // Storage that reads nothing and drops writes: each test starts from the default preferences
    // and leaves nothing behind.
    preferences = std::make_unique<PreferencesController>(PreferencesController::Storage{
        []() -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; },
        [](QString) -> QCoro::Task<> { co_return; }});
    locator = std::make_unique<DesktopServices>(quorvelApi, *app, navigator, &platform, *preferences, toasts,
                                                clock);
  }
  ~CoordinatorTest() override {
    // The locator goes first, while the toasts and the other members it was given still exist.
    locator.reset();
    toasts.dispose();
  }

  void signIn() {
    storeSignIn();
    await(app->initialize());
    // A failed assertion leaves only this helper; the caller continues with its next line.
    ASSERT_TRUE(app->signedIn());
  }

  [[nodiscard]] QStringList toastTexts() const {
    QStringList texts;
    for (const auto& toast : toasts.toasts()) texts << toast.message;
    return texts;
  }

  QuorvelApi quorvelApi{client};
  DesktopNavigator navigator;
  std::unique_ptr<PreferencesController> preferences;
  ToastController toasts{clock, std::chrono::milliseconds(4200)};
  ScriptableDesktopPlatform platform;
  std::unique_ptr<DesktopServices> locator;
};

}  // namespace quorvel::test
