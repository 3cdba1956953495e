#include "desktop/navigation/desktop_navigator.h"

#include <gtest/gtest.h>

namespace quorvel {
namespace {

struct DesktopNavigatorTest : ::testing::Test {
  DesktopNavigatorTest() {
    QObject::connect(&navigator, &ChangeNotifier::changed, &navigator, [this] { ++notified; });
  }
  DesktopNavigator navigator;
  int notified = 0;
};

TEST_F(DesktopNavigatorTest, StartsAtTheLaunchRouteAndIgnoresAMoveToTheCurrentRoute) {
  EXPECT_TRUE(holds<LaunchRoute>(navigator.current()));
  navigator.go(ProjectsRoute{});
  EXPECT_EQ(notified, 1);
  // Built anew, but equal.
  navigator.go(ProjectsRoute{std::nullopt});
  EXPECT_EQ(notified, 1);
  EXPECT_EQ(navigator.history().size(), 2);
  navigator.go(ProjectsRoute{QStringLiteral("new")});
  EXPECT_EQ(navigator.history().size(), 3);
}

TEST_F(DesktopNavigatorTest, GoAfterBackDropsTheForwardEntries) {
  navigator.go(ConnectRoute{});
  navigator.go(ProjectsRoute{});
  ASSERT_TRUE(navigator.back());
  EXPECT_TRUE(holds<ConnectRoute>(navigator.current()));
  navigator.go(ProjectsRoute{QStringLiteral("new")});
  EXPECT_FALSE(navigator.forward());
  EXPECT_EQ(navigator.history(),
            (QList<DesktopRoute>{LaunchRoute{}, ConnectRoute{}, ProjectsRoute{QStringLiteral("new")}}));
  EXPECT_TRUE(navigator.back());
  EXPECT_TRUE(navigator.back());
  EXPECT_FALSE(navigator.back());
}

TEST_F(DesktopNavigatorTest, KeepsAtMostOneHundredRoutes) {
  // Alternating routes, so each go is a real move: 101 entries with the launch route.
  for (int i = 0; i < 100; ++i) {
    navigator.go(i % 2 == 0 ? DesktopRoute(ProjectsRoute{QString::number(i)}) : DesktopRoute(ConnectRoute{}));
  }
  EXPECT_EQ(navigator.history().size(), 100);
  EXPECT_EQ(navigator.index(), 99);
  EXPECT_FALSE(holds<LaunchRoute>(navigator.history().first()));
  int steps = 0;
  while (navigator.back()) ++steps;
  EXPECT_EQ(steps, 99);
}

TEST_F(DesktopNavigatorTest, ResetStartsANewHistoryUnlessItHoldsOnlyThatRoute) {
  navigator.reset(LaunchRoute{});
  EXPECT_EQ(notified, 0);
  navigator.go(ConnectRoute{});
  navigator.go(ProjectsRoute{});
  navigator.reset(ConnectRoute{});
  EXPECT_EQ(navigator.history(), QList<DesktopRoute>{ConnectRoute{}});
  EXPECT_EQ(navigator.index(), 0);
  const int before = notified;
  navigator.replace(ProjectsRoute{});
  EXPECT_EQ(notified, before + 1);
  EXPECT_EQ(navigator.history(), QList<DesktopRoute>{ProjectsRoute{}});
}

}  // namespace
}  // namespace quorvel
