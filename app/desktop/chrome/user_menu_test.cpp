#include "desktop/chrome/user_menu.h"

#include <QCoreApplication>
#include <QLabel>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include "design/frame_clock.h"
#include "design/kit_test_support.h"
#include "desktop/shell/chrome_popover.h"
#include "desktop/shell/shell_test_fixture.h"
#include "desktop/widgets/d_controls.h"

namespace quorvel {
namespace {

using test::FixtureReply;

class UserMenuTest : public test::ShellServicesTest {
 protected:
  void SetUp() override {
    kit.SetUp();
    FrameClock::instance().setReducedMotion(true);
    service.on("PATCH", api("/me/preferences"), FixtureReply::json(200, "{}"));
    window = std::make_unique<QWidget>();
    auto* column = new QVBoxLayout(window.get());
    menu = makeDesktopUserMenu(*locator, std::nullopt, window.get());
    column->addWidget(menu);
    window->resize(400, 500);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
  }
  void TearDown() override {
    window.reset();
    kit.TearDown();
  }

  DSegmentedBase* themeChoice() const { return window->findChild<DSegmentedBase*>(); }
  QString caption() const {
    for (QLabel* label : window->findChildren<QLabel*>()) {
      if (label->text() == QStringLiteral("LIGHT") || label->text() == QStringLiteral("DARK") ||
          label->text().startsWith(QStringLiteral("AUTO"))) {
        return label->text();
      }
    }
    return {};
  }

  test::KitSetup kit;
  std::unique_ptr<QWidget> window;
  UserMenu* menu = nullptr;
};

// The panel stays open while the user tries the choices one after another:
// each choice counts against the one in force, and the panel shows it.
TEST_F(UserMenuTest, TheThemeChoiceFollowsEachPickWhileThePanelStaysOpen) {
  ASSERT_EQ(preferences->themeMode, ThemeMode::system);
  menu->popover()->open();
  ASSERT_TRUE(menu->popover()->isOpen());
  ASSERT_NE(themeChoice(), nullptr);
  EXPECT_EQ(themeChoice()->selectedIndex(), 2);

  themeChoice()->activateAccessibleItem(0);  // Light
  ASSERT_TRUE(test::waitUntil([&] { return preferences->themeMode == ThemeMode::light; }));
  EXPECT_EQ(themeChoice()->selectedIndex(), 0);
  EXPECT_EQ(caption(), QStringLiteral("LIGHT"));

  themeChoice()->activateAccessibleItem(2);  // back to System
  EXPECT_TRUE(test::waitUntil([&] { return preferences->themeMode == ThemeMode::system; }))
      << "the pick counted against the choice the panel opened with";
  EXPECT_EQ(themeChoice()->selectedIndex(), 2);
}

TEST_F(UserMenuTest, AThemeChosenElsewhereShowsTheNextTimeThePanelOpens) {
  test::await(preferences->update([](PreferencesController& p) { p.themeMode = ThemeMode::dark; }));
  EXPECT_EQ(menu->model().themeMode, ThemeMode::dark);
  menu->popover()->open();
  ASSERT_NE(themeChoice(), nullptr);
  EXPECT_EQ(themeChoice()->selectedIndex(), 1);
  EXPECT_EQ(caption(), QStringLiteral("DARK"));
}

}  // namespace
}  // namespace quorvel
