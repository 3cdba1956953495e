/*
 * Checks the score's mapping to tone and tooltip with a table of cases around the cut-offs, then
 * the pill's accessible name, tooltip and painted background.
 */
#include "desktop/widgets/significance_pill.h"

#include <gtest/gtest.h>

#include "design/kit_test_support.h"
#include "test_support.h"

namespace quorvel {
namespace {

// One row of the table; `name` labels the case in the test's output, and an empty `tone` means
// that no tone is expected.
struct ScoreCase {
  const char* name;
  std::optional<double> score;
  std::optional<SignificanceTone> tone;
  const char* title;
};

class SignificanceTest : public ::testing::TestWithParam<ScoreCase> {};

TEST_P(SignificanceTest, ToneAndTooltip) {
  const auto& c = GetParam();
  EXPECT_EQ(significanceTone(c.score), c.tone);
  // The titles hold a "·" outside ASCII, so they are read as UTF-8.
  EXPECT_EQ(significanceTitle(c.score), QString::fromUtf8(c.title));
}

// 61.9 and 49.5 print as 62 and 50 yet keep the lower tone and verdict, which fails if rounding
// ever moves before the comparison. 0 and no score stand side by side because a zero must not be
// taken for a missing score.
INSTANTIATE_TEST_SUITE_P(
    Cases, SignificanceTest,
    ::testing::Values(
        ScoreCase{"JustBelowHigh", 61.9, SignificanceTone::medium, "Significance 62 · Supporting"},
        ScoreCase{"High", 62, SignificanceTone::high, "Significance 62 · Strongly relevant"},
        ScoreCase{"Core", 76, SignificanceTone::high, "Significance 76 · Core to this project"},
        ScoreCase{"RoundsUpButStaysLow", 49.5, SignificanceTone::low, "Significance 50 · Peripheral"},
        ScoreCase{"ZeroIsScored", 0.0, SignificanceTone::low, "Significance 0 · Peripheral"},
        ScoreCase{"NotScored", std::nullopt, std::nullopt,
                  "Not scored yet: waiting for the paper to be indexed"}),
    test::CaseName());

class SignificancePillTest : public test::KitTest {};

TEST_F(SignificancePillTest, ReadsOnlyTheLabelToAssistiveTechnology) {
  SignificancePill scored(80);
  EXPECT_EQ(QAccessible::queryAccessibleInterface(&scored)->text(QAccessible::Name),
            QStringLiteral("Significance High"));
  EXPECT_EQ(scored.toolTip(), QStringLiteral("Significance 80 · Core to this project"));
  SignificancePill unscored;
  EXPECT_EQ(QAccessible::queryAccessibleInterface(&unscored)->text(QAccessible::Name),
            QStringLiteral("Significance not scored"));
  auto* pill = new SignificancePill(55);
  test::Stage stage(pill);
  // The sampled pixel lies in the 3 pixel padding above the text, halfway across, so neither the
  // label nor the rounded ends can disturb the colour.
  EXPECT_TRUE(test::near(stage.at(pill->width() / 2, 1),
                         SignificanceTint::of(tokens(), SignificanceTone::medium).background));
}

}  // namespace
}  // namespace quorvel
