#pragma once

// The service's price catalogue of costed actions (GET
// "/billing/credit-catalogue"): a price in credits per action key, the page
// band size and the low-balance share. Read once when built; never fails on
// content.

#include <QHash>
#include <QList>
#include <QString>

#include <optional>

#include "models/json.h"

namespace quorvel {

class CreditCatalogue {
 public:
  CreditCatalogue() = default;
  static CreditCatalogue fromJson(const Json& json);

  // The four actions of processing one paper in full.
  static const QList<QString>& fullPaperActions();

  // The base price of an action, when the catalogue prices it.
  [[nodiscard]] std::optional<qint64> price(const QString& action) const;
  [[nodiscard]] bool isPriced(const QString& action) const { return _prices.contains(action); }
  // Whether every action of processing a paper in full is priced.
  [[nodiscard]] bool hasFullPaperPrice() const;
  // The credits of processing one paper in full: the sum of the base prices of
  // its four actions (0 for one that is not priced).
  [[nodiscard]] qint64 paper() const;
  [[nodiscard]] qint64 pageBandSize() const { return _pageBandSize; }
  [[nodiscard]] std::optional<double> lowBalanceShare() const { return _lowBalanceShare; }

  friend bool operator==(const CreditCatalogue&, const CreditCatalogue&) = default;

 private:
  QHash<QString, qint64> _prices;
  qint64 _pageBandSize = 20;
  std::optional<double> _lowBalanceShare;
};

}  // namespace quorvel
