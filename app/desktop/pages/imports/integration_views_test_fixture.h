#pragma once

// The integration dialogs over the real desktop services, the fixture
// service and a scriptable platform: a shown 1280×800 window that provides
// the services, a project session for "p1", and helpers to open a dialog
// and wait for what it shows.

#include <QCoreApplication>
#include <QTest>

#include <memory>

#include "design/frame_clock.h"
#include "design/kit_test_support.h"
#include "design/quorvel_theme.h"
#include "desktop/shell/shell_test_fixture.h"
#include "state/project_session.h"
#include "widgets/modal_route.h"

namespace quorvel::test {

class IntegrationViewsTest : public ShellServicesTest {
 protected:
  void SetUp() override {
    kit.SetUp();
    FrameClock::instance().setReducedMotion(true);
    service.on("GET", "/health", FixtureReply::json(200, "{}"));
    signIn();
    session = std::make_unique<ProjectSession>(quorvelApi, *app, std::nullopt, QStringLiteral("p1"));
    session->setControllerInputs(*app, *locator);
    window = std::make_unique<QWidget>();
    locator->provideTo(window.get());
    window->resize(1280, 800);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
  }
  void TearDown() override {
    for (ModalRoute* route : ModalRoute::openRoutes()) route->close();
    settle();
    window.reset();
    session->dispose();
    session.reset();
    kit.TearDown();
  }
  void settle() {
    for (int i = 0; i < 10; ++i) {
      QCoreApplication::sendPostedEvents();
      QCoreApplication::processEvents();
    }
  }
  // Lets requests answer until `condition` holds.
  bool until(const std::function<bool()>& condition) {
    return advanceUntil(clock, [&] {
      settle();
      return condition();
    });
  }
  template <class T>
  T* find(const QString& name = {}) const {
    return name.isEmpty() ? window->findChild<T*>() : window->findChild<T*>(name);
  }
  [[nodiscard]] QStringList toastTexts() const {
    QStringList texts;
    for (const auto& toast : toasts.toasts()) texts << toast.message;
    return texts;
  }
  void useTheme(Brightness brightness) { applyApplicationTheme(buildDesktopTheme(brightness, {})); }

  KitSetup kit;
  std::unique_ptr<ProjectSession> session;
  std::unique_ptr<QWidget> window;
};

}  // namespace quorvel::test
