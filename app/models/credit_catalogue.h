#pragma once

// The service's price catalogue of costed actions (GET
// "/billing/credit-catalogue"): a price in credits per action key, the page
// band size, the low-balance share and the passes on offer, with the rules
// that turn it into what an action will cost before it runs. Every place
// that shows a price before an action asks these operations, so the rules
// exist once. Read once when built; never fails on content: a price whose
// numbers are not numbers is left out, and an action it does not price
// costs 0.

#include <QHash>
#include <QList>
#include <QString>

#include <optional>

#include "models/json.h"

namespace quorvel {

class Paper;

// How one action is priced.
struct ActionPrice {
  // "page_band", "thousand_words", or anything else (the empty text too) for
  // a flat price.
  QString unit;
  qint64 credits = 0;
  std::optional<qint64> bandPages;

  friend bool operator==(const ActionPrice&, const ActionPrice&) = default;
};

// The project settings a paper quote reads.
struct QuoteSettings {
  QString summaryDepth = QStringLiteral("standard");
  bool resolveReferences = true;
};

class CreditCatalogue {
 public:
  static constexpr double kDefaultLowBalanceShare = 0.15;
  static constexpr qint64 kDefaultPageBand = 20;

  CreditCatalogue() = default;
  // Throws JsonTypeError when "page_band_size", an action's "credits" or
  // "band_pages", or a pass's "credits" is present and not a number, or when
  // "passes" is present and not a list: the caller keeps what it had.
  static CreditCatalogue fromJson(const Json& json);

  // The four actions of processing one paper in full.
  static const QList<QString>& fullPaperActions();
  // "paper.summarize_brief", "paper.summarize_deep", else "paper.summarize".
  static QString summaryAction(const QString& depth);

  // The action's credits per unit, when the catalogue prices it.
  [[nodiscard]] std::optional<qint64> price(const QString& action) const;
  [[nodiscard]] std::optional<ActionPrice> actionPrice(const QString& action) const;
  [[nodiscard]] bool isPriced(const QString& action) const { return _prices.contains(action); }
  // Every action the catalogue prices, in the answer's order.
  [[nodiscard]] const QList<QString>& actions() const { return _order; }
  // The credits of one run: a page-banded price counts the bands the pages
  // fill (at least one; no page count is one band); 0 for an unpriced action.
  [[nodiscard]] qint64 costOf(const QString& action, std::optional<qint64> pages = std::nullopt) const;
  // Whether every action of processing a paper in full is priced.
  [[nodiscard]] bool hasFullPaperPrice() const;
  // The credits of processing one paper in full, one band of text.
  [[nodiscard]] qint64 paper() const;
  // What is still due to finish processing the paper under the settings
  // (none: standard depth, references resolved); 0 for a processed paper.
  [[nodiscard]] qint64 quoteForPaper(const Paper& paper, const std::optional<QuoteSettings>& settings) const;
  // Processing one newly uploaded paper at that summary depth.
  [[nodiscard]] qint64 quoteForUpload(const QString& depth, bool resolveReferences = true) const;
  [[nodiscard]] qint64 pageBandSize() const { return _pageBandSize; }
  // Always finite and above 0.
  [[nodiscard]] double lowBalanceShare() const { return _lowBalanceShare; }
  [[nodiscard]] const QList<qint64>& passes() const { return _passes; }
  // 0 when no pass is on offer.
  [[nodiscard]] qint64 largestPass() const;

  friend bool operator==(const CreditCatalogue&, const CreditCatalogue&) = default;

 private:
  QHash<QString, ActionPrice> _prices;
  QList<QString> _order;
  qint64 _pageBandSize = kDefaultPageBand;
  double _lowBalanceShare = kDefaultLowBalanceShare;
  QList<qint64> _passes;
};

}  // namespace quorvel
