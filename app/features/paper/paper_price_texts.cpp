/*
 * Works out what processing one paper costs and words it for the add controls and the foot note.
 * The cost travels as an optional, so an unknown price selects a sentence without a figure.
 */
#include "features/paper/paper_price_texts.h"

#include "features/paper/paper_text_format.h"

namespace quorvel {

std::optional<qint64> paperProcessingCost(const std::optional<CreditCatalogue>& catalogue) {
  if (!catalogue || !catalogue->hasFullPaperPrice()) return std::nullopt;
  const qint64 cost = catalogue->paper();
  // A total of 0 counts as no price, so a hint never reads "about 0 credits".
  if (cost < 1) return std::nullopt;
  return cost;
}

QString referenceAddHint(std::optional<qint64> cost) {
  if (!cost) return QStringLiteral("Add to this project.");
  return QStringLiteral(
             "Add to this project. Processing it costs from %1 credits, from the project owner\u2019s "
             "balance.")
      .arg(*cost);
}

QString workAddHint(std::optional<qint64> cost) {
  if (!cost)
    return QStringLiteral("Add to the library. It is processed from the project owner\u2019s balance.");
  return QStringLiteral(
             "Add to the library. Processing it costs about %1 credits from the project owner\u2019s "
             "balance.")
      .arg(*cost);
}

QString queuedWorksNote(qint64 queued, std::optional<qint64> cost,
                        const std::optional<AuthorProfile>& profile) {
  // Past this line a missing cost can only go with queued below 1, so the 0 passed on never prices
  // a queued work.
  if (queued >= 1 && !cost) return QStringLiteral("%1 QUEUED FOR PROCESSING").arg(queued);
  return authorFootNote(queued, cost.value_or(0), profile);
}

}  // namespace quorvel
