#pragma once

// The desktop services over a real application controller and the fixture
// service, with a scriptable platform, for tests of the shell's parts.

#include <gtest/gtest.h>

#include <stdexcept>

#include "data/api/quorvel_api.h"
#include "data/service_test_fixture.h"
#include "data/store/local_store.h"
#include "desktop/native/scriptable_desktop_platform.h"
#include "desktop/navigation/desktop_navigator.h"
#include "desktop/state/desktop_actions.h"
#include "desktop/state/desktop_services.h"
#include "desktop/state/preferences_controller.h"
#include "state/app_controller.h"
#include "state/app_stack_test_fixture.h"
#include "state/toasts.h"

namespace quorvel::test {

// Import actions that only note which was asked for.
class RecordingImports final : public ImportActions {
 public:
  QCoro::Task<> pickAndImport() override {
    calls << QStringLiteral("pick");
    co_return;
  }
  QCoro::Task<bool> importFromClipboard() override {
    calls << QStringLiteral("clipboard");
    co_return true;
  }
  QStringList calls;
};

class ShellServicesTest : public ServiceTest, public AppStack {
 protected:
  ShellServicesTest() : AppStack(service, client, clock) {
    service.on("GET", api("/users/me"),
               FixtureReply::json(200, R"({"id":"u1","name":"Ada","email":"a@b.c"})"));
    preferences = std::make_unique<PreferencesController>(PreferencesController::Storage{
        []() -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; },
        [this](QString) { return writePreferences(failPreferenceWrites); }});
    locator = std::make_unique<DesktopServices>(quorvelApi, *app, navigator, &platform, *preferences, toasts,
                                                clock);
  }
  ~ShellServicesTest() override {
    locator.reset();
    toasts.dispose();
  }

  void signIn() {
    storeSignIn();
    await(app->initialize());
    ASSERT_TRUE(app->signedIn());
  }
  // A cached project; `canAdd` gives this user the right to add papers.
  void cacheProject(const QString& id, const QString& name, bool canAdd = true) {
    Json json{{"id", id.toStdString()}, {"name", name.toStdString()}};
    if (canAdd) json["permissions"] = Json::array({"library.add"});
    RecordOptions options;
    options.projectId = id;
    await(store->upsertRecord(QStringLiteral("project"), id, std::move(json), options));
    await(app->loadCachedLibrary());
  }

  // Clears the toasts; at most three show, so a new one is seen only in a
  // list that has room.
  void dismissToasts() {
    while (!toasts.toasts().isEmpty()) toasts.dismiss(toasts.toasts().first().id);
  }

  // Stored preferences are kept nowhere; a test may make keeping them fail.
  static QCoro::Task<> writePreferences(bool fail) {
    if (fail) throw std::runtime_error("the disk is full");
    co_return;
  }

  bool failPreferenceWrites = false;
  QuorvelApi quorvelApi{client};
  ScriptableDesktopPlatform platform;
  DesktopNavigator navigator;
  ToastController toasts{clock};
  std::unique_ptr<PreferencesController> preferences;
  std::unique_ptr<DesktopServices> locator;
};

}  // namespace quorvel::test
