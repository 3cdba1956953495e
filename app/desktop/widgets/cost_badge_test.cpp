/*
 * Tests the cost badge in two ways: a table of amounts checks the written and the spoken label,
 * and a staged widget checks the fill colour by sampling a pixel.
 */
#include "desktop/widgets/cost_badge.h"

#include <gtest/gtest.h>

#include "design/kit_test_support.h"
#include "test_support.h"

namespace quorvel {
namespace {

struct CostCase {
  const char* name;
  qint64 credits;
  bool approximate;
  const char* label;
  const char* spoken;
};

class CostBadgeTest : public ::testing::TestWithParam<CostCase> {};

TEST_P(CostBadgeTest, LabelAndSpokenForm) {
  const auto& c = GetParam();
  EXPECT_EQ(CostBadge::label(c.credits, c.approximate), QString::fromUtf8(c.label));
  EXPECT_EQ(CostBadge::spokenLabel(c.credits, c.approximate), QString::fromUtf8(c.spoken));
}

// The cases cover both sides of the free limit and of the thousands separator. The negative one is
// also approximate, to show that free wins over the mark.
INSTANTIATE_TEST_SUITE_P(Cases, CostBadgeTest,
                         ::testing::Values(CostCase{"Zero", 0, false, "FREE", "free"},
                                           CostCase{"Negative", -40, true, "FREE", "free"},
                                           CostCase{"BelowAThousand", 999, false, "999 CR", "999 credits"},
                                           CostCase{"Estimate", 1000, true, "~1,000 CR",
                                                    "about 1,000 credits"}),
                         test::CaseName());

class CostBadgeLookTest : public test::KitTest {};

TEST_F(CostBadgeLookTest, FreeBadgesUseTheSuccessLook) {
  auto* free = new CostBadge(0);
  test::Stage stage(free);
  // Two pixels in at half height lies on the fill: left of the text, which starts at 6, and away
  // from the rounded corners.
  EXPECT_TRUE(test::near(stage.at(2, free->height() / 2), tokens().successTint));
  // The same widget changes its cost, so the test also shows that the look follows setCost.
  free->setCost(240, false);
  EXPECT_TRUE(test::near(stage.at(2, free->height() / 2), tokens().fill));
}

}  // namespace
}  // namespace quorvel
