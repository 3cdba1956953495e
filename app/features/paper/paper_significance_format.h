#pragma once

// The significance score as the header's control and its popover show it. The
// tiers compare the unrounded score, so 75.6 is shown as 76 yet stays
// "Strongly relevant"; only the figure is rounded (halves away from zero).

#include <QString>

#include <optional>

#include "models/paper_summaries.h"

namespace quorvel {

enum class SignificanceTier { none, peripheral, supporting, strong, core };

SignificanceTier significanceTier(std::optional<double> score);
// Empty for no tier.
QString significanceTierName(SignificanceTier tier);
// The loaded score when there is one, else the score stored with the paper.
std::optional<double> shownSignificance(const std::optional<PaperSignificance>& loaded,
                                        std::optional<double> stored);
// The rounded figure, "–" without a score.
QString significanceFigure(std::optional<double> score);
// The service's band when it names one, else the tier's name.
QString significanceBand(const std::optional<PaperSignificance>& loaded, std::optional<double> score);
// "w 0.30"
QString factorWeight(double weight);
// The share of the bar a factor fills, 0 to 1.
double factorFill(qint64 value);

}  // namespace quorvel
