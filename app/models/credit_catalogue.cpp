/*
 * Turns the billing JSON into a price table once, then answers every cost question by looking up
 * that table. Reading treats bad input in two ways: a wrong type in a price, band or pass throws
 * and gives up the whole catalogue, while an action's number beyond the integer range drops just
 * that action. The quotes are sums of costOf, where an unpriced action adds 0, so a total alone
 * cannot tell free from unpriced; hasFullPaperPrice settles that for a standard run.
 */
#include "models/credit_catalogue.h"

#include <QStringList>

#include <algorithm>
#include <cmath>

#include "models/json_helpers.h"
#include "models/paper.h"
#include "models/wire/papers_wire.h"

namespace quorvel {

namespace {

// A number present in the catalogue, truncated to an integer: null, or a
// number outside the integer range, gives none; anything else is refused
// (JsonTypeError), so a broken answer never passes for a price of 0.
std::optional<qint64> wholeNumber(const Json& value, const char* what) {
  if (!value.is_null() && !value.is_number())
    throw JsonTypeError(std::string("credit catalogue: \"") + what + "\" is not a number");
  return jsonInt(value);
}

// A price object; none when a number it carries is beyond the integer
// range (the action stays unpriced rather than costing 0).
std::optional<ActionPrice> priceOf(const Json& action) {
  ActionPrice price;
  // A unit that is not text is ignored rather than refused; it stays empty, which costOf charges
  // as a flat price.
  if (const auto unit = action.find("unit"); unit != action.end() && unit->is_string())
    price.unit = QString::fromStdString(unit->get<std::string>());
  if (const auto credits = action.find("credits"); credits != action.end()) {
    const auto read = wholeNumber(*credits, "credits");
    // wholeNumber gives none both for null and for a number out of range, so null is tested again
    // here: null credits become 0, while 1e300 leaves the action out.
    if (!read && !credits->is_null()) return std::nullopt;
    price.credits = read.value_or(0);
  }
  if (const auto band = action.find("band_pages"); band != action.end()) {
    price.bandPages = wholeNumber(*band, "band_pages");
    if (!price.bandPages && !band->is_null()) return std::nullopt;
  }
  return price;
}

// The share as a number or as text holding one; kept when finite and above 0.
std::optional<double> shareOf(const Json& value) {
  // Null, a boolean, a list or an object matches neither branch, so the share stays NAN and the
  // finite test below turns it into none.
  double share = NAN;
  if (value.is_number()) {
    share = value.get<double>();
  } else if (value.is_string()) {
    bool ok = false;
    share = QString::fromStdString(value.get<std::string>()).trimmed().toDouble(&ok);
    if (!ok) return std::nullopt;
  }
  // Text such as "inf" or "nan" converts without an error, so the finite test is needed even when
  // ok is true.
  if (!std::isfinite(share) || share <= 0) return std::nullopt;
  return share;
}

// A processing status that still has to run; a missing one is pending.
bool stillDue(const std::optional<QString>& status) {
  // A status outside this list counts as finished and is quoted at nothing, so a new status for
  // unfinished work has to be added here.
  static const QStringList due{QStringLiteral("pending"), QStringLiteral("processing"),
                               QStringLiteral("failed"), QStringLiteral("needs_credits"),
                               QStringLiteral("paused_cap")};
  return !status || due.contains(*status);
}

}  // namespace

CreditCatalogue CreditCatalogue::fromJson(const Json& json) {
  CreditCatalogue catalogue;
  if (!json.is_object()) return catalogue;
  if (const auto actions = json.find("actions"); actions != json.end() && actions->is_object()) {
    for (const auto& [key, value] : actions->items()) {
      // Stays none for text, null, a boolean or a list, and such an action is skipped without an
      // error.
      std::optional<ActionPrice> price;
      if (value.is_object()) {
        price = priceOf(value);
      } else if (value.is_number()) {
        // The demo service and older answers send a flat price as a bare number.
        if (const auto flat = jsonInt(value)) price = ActionPrice{QString(), *flat, std::nullopt};
      }
      if (!price) continue;
      const QString action = QString::fromStdString(key);
      // The test has to come before the insert; afterwards every key would look known and _order
      // would stay empty. Both containers hold the same keys, each once.
      if (!catalogue._prices.contains(action)) catalogue._order.append(action);
      catalogue._prices.insert(action, *price);
    }
  }
  if (const auto band = json.find("page_band_size"); band != json.end()) {
    // Null or an out-of-range number gives 20, but 0 or a negative number is stored as sent;
    // costOf guards its division against those.
    catalogue._pageBandSize = wholeNumber(*band, "page_band_size").value_or(kDefaultPageBand);
  }
  if (const auto share = json.find("low_balance_share"); share != json.end()) {
    // Unlike the band size, an unusable share falls back to its default and does not refuse the
    // catalogue.
    catalogue._lowBalanceShare = shareOf(*share).value_or(kDefaultLowBalanceShare);
  }
  if (const auto passes = json.find("passes"); passes != json.end()) {
    for (const Json& pass : jsonList(*passes)) {
      // On an entry that is not an object, find gives end(), so stray text in the list is skipped
      // like a pass without credits.
      const auto credits = pass.find("credits");
      if (credits == pass.end()) continue;
      if (const auto read = wholeNumber(*credits, "passes.credits")) catalogue._passes << *read;
    }
  }
  return catalogue;
}

// paper and hasFullPaperPrice walk this list, but the two quote methods name their actions
// themselves, so a change here has to be repeated there.
const QList<QString>& CreditCatalogue::fullPaperActions() {
  static const QList<QString> actions{QStringLiteral("paper.extract_text"),
                                      QStringLiteral("paper.references"), QStringLiteral("paper.summarize"),
                                      QStringLiteral("paper.index")};
  return actions;
}

QString CreditCatalogue::summaryAction(const QString& depth) {
  if (depth == u"brief") return QStringLiteral("paper.summarize_brief");
  if (depth == u"deep") return QStringLiteral("paper.summarize_deep");
  return QStringLiteral("paper.summarize");
}

std::optional<qint64> CreditCatalogue::price(const QString& action) const {
  const auto found = _prices.constFind(action);
  if (found == _prices.constEnd()) return std::nullopt;
  return found->credits;
}

std::optional<ActionPrice> CreditCatalogue::actionPrice(const QString& action) const {
  const auto found = _prices.constFind(action);
  if (found == _prices.constEnd()) return std::nullopt;
  return *found;
}

qint64 CreditCatalogue::costOf(const QString& action, std::optional<qint64> pages) const {
  const auto found = _prices.constFind(action);
  if (found == _prices.constEnd()) return 0;
  if (found->unit != u"page_band") return found->credits;
  // The action's own band comes first, then the catalogue's, then 20. Each is taken only when at
  // least 1, which keeps the divisor below positive.
  qint64 band = kDefaultPageBand;
  if (found->bandPages && *found->bandPages >= 1)
    band = *found->bandPages;
  else if (_pageBandSize >= 1)
    band = _pageBandSize;
  // With 45 pages and a band of 20, 2.25 rounds up to 3 bands, so 10 credits cost 30. A negative
  // page count is treated as 0, and the minimum of 1 below still charges one band.
  const double bands = std::ceil(double(std::max<qint64>(pages.value_or(0), 0)) / double(band));
  return found->credits * std::max<qint64>(static_cast<qint64>(bands), 1);
}

// Covers the standard summary only; a brief or deep summary may still be unpriced when this is
// true.
bool CreditCatalogue::hasFullPaperPrice() const {
  return std::all_of(fullPaperActions().cbegin(), fullPaperActions().cend(),
                     [this](const QString& action) { return _prices.contains(action); });
}

qint64 CreditCatalogue::paper() const {
  qint64 total = 0;
  for (const QString& action : fullPaperActions()) total += costOf(action);
  return total;
}

qint64 CreditCatalogue::quoteForPaper(const Paper& paper,
                                      const std::optional<QuoteSettings>& settings) const {
  const QuoteSettings used = settings.value_or(QuoteSettings{});
  const PaperWire wire(paper.raw());
  const bool brief = used.summaryDepth == u"brief";
  qint64 total = 0;
  // Text extraction needs the file, while the summary and index are quoted without one. References
  // have no status of their own here, so they are quoted only together with the text.
  if (paper.hasFile() && stillDue(wire.parsingStatus())) {
    total += costOf(QStringLiteral("paper.extract_text"), wire.pageCount());
    if (!brief && used.resolveReferences) total += costOf(QStringLiteral("paper.references"));
  }
  if (stillDue(wire.summarizationStatus())) total += costOf(summaryAction(used.summaryDepth));
  if (stillDue(wire.indexStatus())) total += costOf(QStringLiteral("paper.index"));
  return total;
}

// Takes no page count, so page-banded text is charged as one band; quoteForPaper can ask more once
// the paper's pages are known.
qint64 CreditCatalogue::quoteForUpload(const QString& depth, bool resolveReferences) const {
  qint64 total = costOf(QStringLiteral("paper.extract_text"));
  if (depth != u"brief" && resolveReferences) total += costOf(QStringLiteral("paper.references"));
  return total + costOf(summaryAction(depth)) + costOf(QStringLiteral("paper.index"));
}

qint64 CreditCatalogue::largestPass() const {
  qint64 largest = 0;
  for (const qint64 pass : _passes) largest = std::max(largest, pass);
  return largest;
}

}  // namespace quorvel
