#include "models/credit_catalogue.h"

#include "models/truncated_integer.h"

namespace quorvel {

namespace {

// A price is the action's "credits", or the action itself when the service
// sends a bare number; anything else leaves the action unpriced.
std::optional<qint64> priceOf(const Json& action) {
  const Json* credits = &action;
  if (action.is_object()) {
    const auto found = action.find("credits");
    if (found == action.end()) return std::nullopt;
    credits = &*found;
  }
  if (credits->is_number_integer()) return credits->get<qint64>();
  if (credits->is_number_float()) return truncatedInteger(credits->get<double>());
  return std::nullopt;
}

}  // namespace

CreditCatalogue CreditCatalogue::fromJson(const Json& json) {
  CreditCatalogue catalogue;
  if (!json.is_object()) return catalogue;
  if (const auto actions = json.find("actions"); actions != json.end() && actions->is_object()) {
    for (const auto& [key, value] : actions->items()) {
      if (const auto price = priceOf(value)) catalogue._prices.insert(QString::fromStdString(key), *price);
    }
  }
  if (const auto band = json.find("page_band_size");
      band != json.end() && band->is_number() && band->get<double>() >= 1) {
    catalogue._pageBandSize = truncatedInteger(band->get<double>()).value_or(catalogue._pageBandSize);
  }
  if (const auto share = json.find("low_balance_share"); share != json.end() && share->is_number()) {
    catalogue._lowBalanceShare = share->get<double>();
  }
  return catalogue;
}

const QList<QString>& CreditCatalogue::fullPaperActions() {
  static const QList<QString> actions{QStringLiteral("paper.extract_text"),
                                      QStringLiteral("paper.references"), QStringLiteral("paper.summarize"),
                                      QStringLiteral("paper.index")};
  return actions;
}

std::optional<qint64> CreditCatalogue::price(const QString& action) const {
  const auto found = _prices.constFind(action);
  if (found == _prices.constEnd()) return std::nullopt;
  return *found;
}

bool CreditCatalogue::hasFullPaperPrice() const {
  for (const QString& action : fullPaperActions()) {
    if (!_prices.contains(action)) return false;
  }
  return true;
}

qint64 CreditCatalogue::paper() const {
  qint64 total = 0;
  for (const QString& action : fullPaperActions()) total += _prices.value(action, 0);
  return total;
}

}  // namespace quorvel
