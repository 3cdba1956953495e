/*
 * Turns a paper's significance score into the tier, figure, band and bar share that the views
 * print. Tier and figure are worked out separately from the raw score, so rounding can't lift a
 * paper into a higher tier.
 */
#include "features/paper/paper_significance_format.h"

#include <algorithm>
#include <cmath>

#include "models/truncated_integer.h"

namespace quorvel {

SignificanceTier significanceTier(std::optional<double> score) {
  // NaN fails every comparison below and would otherwise end up as peripheral.
  if (!score || std::isnan(*score)) return SignificanceTier::none;
  // Checked from the top down, each bound belonging to its own tier: 62 is strong, 61.9
  // supporting.
  if (*score >= 76) return SignificanceTier::core;
  if (*score >= 62) return SignificanceTier::strong;
  if (*score >= 50) return SignificanceTier::supporting;
  return SignificanceTier::peripheral;
}

QString significanceTierName(SignificanceTier tier) {
  switch (tier) {
    case SignificanceTier::core:
      return QStringLiteral("Core to this project");
    case SignificanceTier::strong:
      return QStringLiteral("Strongly relevant");
    case SignificanceTier::supporting:
      return QStringLiteral("Supporting");
    case SignificanceTier::peripheral:
      return QStringLiteral("Peripheral");
    case SignificanceTier::none:
      break;
  }
  return {};
}

std::optional<double> shownSignificance(const std::optional<PaperSignificance>& loaded,
                                        std::optional<double> stored) {
  if (loaded) {
    // Loaded details may lack a score; the stored one then still counts.
    if (const auto score = loaded->score()) return static_cast<double>(*score);
  }
  return stored;
}

QString significanceFigure(std::optional<double> score) {
  // std::round takes halves away from zero; a score past the integer range
  // (the service may send 1e400, read as infinity) has no figure.
  const std::optional<qint64> figure = score ? truncatedInteger(std::round(*score)) : std::nullopt;
  if (!figure) return QStringLiteral("\u2013");
  return QString::number(*figure);
}

QString significanceBand(const std::optional<PaperSignificance>& loaded, std::optional<double> score) {
  if (loaded) {
    // An empty band counts as none, so the label does not go blank while a score exists.
    if (const auto band = loaded->band(); band && !band->isEmpty()) return *band;
  }
  return significanceTierName(significanceTier(score));
}

QString factorWeight(double weight) { return QStringLiteral("w ") + QString::number(weight, 'f', 2); }

// 42 fills 0.42 of the bar; 130 stops at 1 and -5 at 0.
double factorFill(qint64 value) { return std::clamp(static_cast<double>(value) / 100.0, 0.0, 1.0); }

}  // namespace quorvel
