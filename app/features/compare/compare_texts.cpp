/*
 * Works out whole-credit amounts and short display strings from prices, titles and quotes, in free
 * functions that keep no state. draftTotal adds up draftKindCost over the kinds, and
 * reviewRunLabel counts and sums what runnableQuotes lets through. Missing data gives 0 or an
 * empty optional rather than an error.
 */
#include "features/compare/compare_texts.h"

namespace quorvel {

qint64 draftKindCost(const std::optional<CreditCatalogue>& catalogue, const QString& kindId,
                     qint64 paperCount) {
  if (!catalogue) return 0;
  const std::optional<ActionPrice> price = catalogue->actionPrice(kindInfo(kindId).actionKey);
  // An unpriced kind adds nothing, so an estimate can fall below the quotes; draftNeedsReview
  // answers true for such a gap.
  if (!price) return 0;
  // At 3 credits and 4 papers, "paper_batch" gives 12 and any other unit 3.
  return price->unit == u"paper_batch" ? price->credits * paperCount : price->credits;
}

qint64 draftTotal(const std::optional<CreditCatalogue>& catalogue, const QStringList& kindIds,
                  qint64 paperCount) {
  qint64 total = 0;
  // A kind listed twice is counted twice.
  for (const QString& kind : kindIds) total += draftKindCost(catalogue, kind, paperCount);
  return total;
}

QString draftSummary(qint64 analysisCount, qint64 paperCount) {
  const QString analyses =
      QStringLiteral("%1 %2")
          .arg(analysisCount)
          .arg(analysisCount == 1 ? QStringLiteral("ANALYSIS") : QStringLiteral("ANALYSES"));
  // The threshold of two also means the plural below never meets a count of 1.
  const QString papers =
      paperCount < 2 ? QStringLiteral("NO PAPERS YET") : QStringLiteral("%1 PAPERS").arg(paperCount);
  return analyses + QStringLiteral(" · ") + papers;
}

std::optional<QString> draftTitle(const QStringList& titles) {
  QString first;
  for (const QString& title : titles) {
    first = title.trimmed();
    if (!first.isEmpty()) break;
  }
  if (first.isEmpty()) return std::nullopt;
  // The count covers blank titles too: "", "Second", "Third" ends in " + 2 more".
  const QString suffix = titles.size() <= 1 ? QString() : QStringLiteral(" + %1 more").arg(titles.size() - 1);
  // The suffix is never cut. With three titles it takes 9 characters, which leaves 111: 110 of the
  // title and the ellipsis.
  const qsizetype limit = 120 - suffix.size();
  if (first.size() > limit) {
    // Cut so the ellipsis still fits; a cut that ends in blanks loses them.
    QString cut = first.left(limit - 1);
    while (!cut.isEmpty() && cut.back().isSpace()) cut.chop(1);
    first = cut + QChar(0x2026);
  }
  return first + suffix;
}

QStringList orderedKinds(const QStringList& chosen) {
  QStringList out;
  // Walking the full list instead of `chosen` sets the order, and it also drops unknown ids and
  // repeats.
  for (const KindInfo& kind : analysisKinds()) {
    if (chosen.contains(kind.id)) out << kind.id;
  }
  return out;
}

bool draftNeedsReview(const QList<KindQuote>& quotes, qint64 estimate) {
  qint64 total = 0;
  bool allRun = true;
  for (const KindQuote& entry : quotes) {
    total += entry.quote.credits();
    allRun = allRun && entry.quote.canRun();
  }
  // A total equal to the estimate needs no review.
  return !allRun || total > estimate;
}

QList<KindQuote> runnableQuotes(const QList<KindQuote>& quotes) {
  QList<KindQuote> out;
  for (const KindQuote& entry : quotes) {
    if (entry.quote.canRun()) out << entry;
  }
  return out;
}

QString reviewRunLabel(const QList<KindQuote>& quotes) {
  const QList<KindQuote> runnable = runnableQuotes(quotes);
  qint64 credits = 0;
  for (const KindQuote& entry : runnable) credits += entry.quote.credits();
  const QString head = runnable.size() == quotes.size()
                           ? QStringLiteral("Run analyses")
                           : QStringLiteral("Run %1 of %2").arg(runnable.size()).arg(quotes.size());
  return head + QStringLiteral(" · %1 CR").arg(credits);
}

std::optional<QString> quoteSummarizeLine(const AnalysisQuote& quote) {
  // The summary credits decide, not the id list: papers listed at 0 credits give no line.
  if (quote.summaryCredits() <= 0) return std::nullopt;
  const qsizetype count = quote.missingSummaryPaperIds().size();
  return QStringLiteral("Summarize %1 paper%2 first")
      .arg(count)
      .arg(count == 1 ? QString() : QStringLiteral("s"));
}

QString quoteRunLabel(const AnalysisQuote& quote, bool rerun) {
  const QString head = rerun ? QStringLiteral("Rerun") : QStringLiteral("Run analysis");
  if (quote.credits() <= 0) return head;
  return head + QStringLiteral(" · %1 CR").arg(quote.credits());
}

QString quotePayerLine(const AnalysisQuote& quote) {
  return QStringLiteral("Paid by %1 · %2 credits available").arg(quote.payerName()).arg(quote.balance());
}

}  // namespace quorvel
