#include "desktop/pages/settings/project_settings_page.h"

#include <gtest/gtest.h>

namespace quorvel {
namespace {

TEST(ProjectSettingsPageText, TabsComeFromThePlace) {
  EXPECT_EQ(settingsTabOf(QStringLiteral("goals")), "goals");
  EXPECT_EQ(settingsTabOf(QStringLiteral("nonsense")), "general");
  EXPECT_EQ(settingsTabOf(std::nullopt), "general");
}

}  // namespace
}  // namespace quorvel
