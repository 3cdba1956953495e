#pragma once

// The prices and short texts of the comparison screens, kept apart from the
// widgets so the rules read and test as plain functions: what a drafted
// comparison is estimated to cost, its name and summary line, when the cost
// review must be shown, and the lines and button labels of a quote.

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

#include "features/compare/compare_controller.h"
#include "models/credit_catalogue.h"

namespace quorvel {

// The catalogue's price of one kind for a comparison of `paperCount` papers:
// a "paper_batch" price counts once per paper, any other once; 0 without a
// catalogue or a price.
qint64 draftKindCost(const std::optional<CreditCatalogue>& catalogue, const QString& kindId,
                     qint64 paperCount);
qint64 draftTotal(const std::optional<CreditCatalogue>& catalogue, const QStringList& kindIds,
                  qint64 paperCount);
// "3 ANALYSES · 4 PAPERS"; fewer than two papers read "NO PAPERS YET".
QString draftSummary(qint64 analysisCount, qint64 paperCount);
// The first title with " + N more" for the other papers, at most 120
// characters; none when no paper has a title.
std::optional<QString> draftTitle(const QStringList& titles);
// The chosen kinds in display order, whatever order they were ticked in.
QStringList orderedKinds(const QStringList& chosen);

// The quotes need a look before anything runs: one cannot run, or together
// they cost more than the estimate shown.
bool draftNeedsReview(const QList<KindQuote>& quotes, qint64 estimate);
QList<KindQuote> runnableQuotes(const QList<KindQuote>& quotes);
// "Run analyses · 12 CR", or "Run 2 of 3 · 8 CR" when some cannot run.
QString reviewRunLabel(const QList<KindQuote>& quotes);

// "Summarize 3 papers first"; none when the quote includes no summaries.
std::optional<QString> quoteSummarizeLine(const AnalysisQuote& quote);
// "Run analysis · 9 CR", "Rerun", ...: the price only when above 0.
QString quoteRunLabel(const AnalysisQuote& quote, bool rerun);
QString quotePayerLine(const AnalysisQuote& quote);

}  // namespace quorvel
