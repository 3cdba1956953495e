/*
 * Runs mobileLaunchForm over a table of argument lists and environment values and compares each
 * answer with the expected form and size, or with none.
 */
#include "launch/launch_form.h"

#include <gtest/gtest.h>

namespace quorvel {
namespace {

TEST(LaunchForm, TheArgumentOrTheEnvironmentChoosesTheFormAndItsWindow) {
  struct Case {
    QStringList arguments;
    // Null leaves the variable unset, while "" sets it to an empty value; neither selects a form.
    const char* environment;
    std::optional<MobileLaunchForm> form;
  };
  // The rows also cover an option without its value, letter case, a size raised to the minimum and
  // a size that does not parse.
  const std::vector<Case> cases = {
      {{}, nullptr, std::nullopt},
      {{"--background"}, "", std::nullopt},
      {{"--form", "phone"}, nullptr, MobileLaunchForm{"phone", {390, 844}}},
      {{"--form=tablet"}, nullptr, MobileLaunchForm{"tablet", {1024, 1366}}},
      {{"--form", "Tablet-Landscape"}, nullptr, MobileLaunchForm{"tablet-landscape", {1366, 1024}}},
      {{}, "phone", MobileLaunchForm{"phone", {390, 844}}},
      // The argument beats the environment, even when it names the desktop.
      {{"--form", "tablet"}, "phone", MobileLaunchForm{"tablet", {1024, 1366}}},
      {{"--form", "desktop"}, "phone", std::nullopt},
      {{"--form", "watch"}, nullptr, std::nullopt},
      {{"--form"}, "tablet", MobileLaunchForm{"tablet", {1024, 1366}}},
      {{"--form", "phone", "--size", "800x600"}, nullptr, MobileLaunchForm{"phone", {800, 600}}},
      {{"--size=100x100"}, "phone", MobileLaunchForm{"phone", {320, 480}}},
      {{"--size", "big"}, "phone", MobileLaunchForm{"phone", {390, 844}}},
      {{"--size", "800x600"}, nullptr, std::nullopt},
  };
  for (const Case& c : cases) {
    // Each row starts from an empty environment, so a QUORVEL_FORM set on the test machine has no
    // effect.
    QProcessEnvironment environment;
    if (c.environment != nullptr)
      environment.insert(QStringLiteral("QUORVEL_FORM"), QString::fromLatin1(c.environment));
    // The message names the row's arguments and environment, with "-" for an unset variable.
    EXPECT_EQ(mobileLaunchForm(c.arguments, environment), c.form)
        << c.arguments.join(' ').toStdString() << " / " << (c.environment ? c.environment : "-");
  }
}

}  // namespace
}  // namespace quorvel
