/*
 * Checks the score formatting at its edges: tier bounds, rounding, scores too large for an
 * integer, missing values and clamping. The models are built from JSON text, so their optional
 * fields are absent or empty just as a service answer could have them.
 */
#include "features/paper/paper_significance_format.h"

#include <gtest/gtest.h>

#include <limits>

#include "models/json.h"

namespace quorvel {
namespace {

PaperSignificance loaded(const char* json) {
  return PaperSignificance(std::make_shared<const Json>(Json::parse(json)));
}

struct TierCase {
  std::optional<double> score;
  SignificanceTier tier;
  const char* figure;
};

// Rows such as 61.5 and 62.0 share the figure "62" but not the tier, which would fail if the tier
// were taken from the rounded score.
TEST(SignificanceTiers, CompareTheUnroundedScoreWhileTheFigureIsRounded) {
  const TierCase cases[] = {
      {std::nullopt, SignificanceTier::none, "\u2013"},
      {75.6, SignificanceTier::strong, "76"},  // shown as 76, still below the core tier
      {76.0, SignificanceTier::core, "76"},
      {61.5, SignificanceTier::supporting, "62"},
      {62.0, SignificanceTier::strong, "62"},
      {49.5, SignificanceTier::peripheral, "50"},
      {50.0, SignificanceTier::supporting, "50"},
      {-0.5, SignificanceTier::peripheral, "-1"},
      // Past the integer range there is no figure to round to.
      {1e300, SignificanceTier::core, "\u2013"},
      {-1e300, SignificanceTier::peripheral, "\u2013"},
      {std::numeric_limits<double>::infinity(), SignificanceTier::core, "\u2013"},
  };
  for (const TierCase& c : cases) {
    // Names the failing row by its expected figure; rows that share a figure differ in the score.
    SCOPED_TRACE(c.figure);
    EXPECT_EQ(significanceTier(c.score), c.tier);
    // The dash is not ASCII, so the expected text is decoded as UTF-8.
    EXPECT_EQ(significanceFigure(c.score), QString::fromUtf8(c.figure));
  }
}

TEST(SignificanceTiers, TheLoadedScoreWinsAndAnEmptyBandFallsBackToTheTier) {
  const auto scored = loaded(R"({"score": 80, "band": ""})");
  // The stored 40 must lose to the loaded 80.
  EXPECT_EQ(shownSignificance(scored, 40.0), 80.0);
  EXPECT_EQ(significanceBand(scored, 80.0), QStringLiteral("Core to this project"));

  // Here the score is missing and the band is set, the reverse of the case above: the stored score
  // is used and the service's band wins over the tier's name.
  const auto unscored = loaded(R"({"band": "High", "factors": []})");
  EXPECT_EQ(shownSignificance(unscored, 75.6), 75.6);
  EXPECT_EQ(significanceBand(unscored, 75.6), QStringLiteral("High"));
  EXPECT_EQ(significanceBand(std::nullopt, 75.6), QStringLiteral("Strongly relevant"));
  EXPECT_EQ(shownSignificance(std::nullopt, std::nullopt), std::nullopt);
  EXPECT_TRUE(significanceBand(std::nullopt, std::nullopt).isEmpty());
}

TEST(SignificanceFactors, WeightHasTwoDecimalsAndTheBarIsClamped) {
  EXPECT_EQ(factorWeight(0.3), QStringLiteral("w 0.30"));
  EXPECT_EQ(factorFill(130), 1.0);
  EXPECT_EQ(factorFill(-5), 0.0);
  EXPECT_EQ(factorFill(42), 0.42);
}

}  // namespace
}  // namespace quorvel
