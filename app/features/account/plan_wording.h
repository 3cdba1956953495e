#pragma once

// How the account's plan and credits are worded, the same everywhere: the
// plan the account is on, its name, its timing line and explanation, the
// welcome-credit line, the balance in papers and signed amounts. Pure
// functions of the credit summary and the time given as now (local time).

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

#include "models/credit_catalogue.h"
#include "models/credits.h"
#include "models/price_list.h"

namespace quorvel {

enum class NativePlan { monthly, threeMonths, lab, free };

NativePlan nativePlan(const CreditSummary& summary, const QDateTime& now);
// "Pro", "Pro, 3 months", "Lab" or "Free".
QString nativePlanName(const CreditSummary& summary, const QDateTime& now);
// "Allowance resets 1 June 2025", "Ends 3 March 2025 · never renews", the
// welcome-credit line on Free; none without a date to tell.
std::optional<QString> nativePlanTiming(const CreditSummary& summary, const QDateTime& now);
std::optional<QString> welcomeCreditTiming(const CreditSummary& summary, const QDateTime& now);
QString nativePlanExplanation(const CreditSummary& summary, const QDateTime& now);
// "About 12 full papers"; none unless the balance is positive and the
// catalogue prices a full paper above 0.
std::optional<QString> paperBalanceHeadline(const CreditSummary& summary,
                                            const std::optional<CreditCatalogue>& catalogue);
std::optional<QString> paperBalanceHeadline(qint64 balance, const std::optional<CreditCatalogue>& catalogue);
// "+1,250", "0", "−40" (with the minus sign).
QString signedAmount(qint64 amount);

// "3 Mar" and "3 MAR", with the fixed English month abbreviations.
QString upperDay(const QDateTime& time);
// A ledger row's time: "09:05" today, "Y’DAY" yesterday, else "3 MAR", with
// the year when it is not this year's ("3 MAR 2024").
QString ledgerWhen(const QDateTime& time, const QDateTime& now);
// "1 DEC – 14 DEC" from the cycle's start to now; just now without a start.
QString cycleLabel(const std::optional<QDateTime>& start, const QDateTime& now);
// "2025-03-07" as that local day at midnight; a missing or unreadable part
// counts as 1970, January or the first.
QDateTime parseDay(const QString& text);

// One spend row ready to show: "12×", the credits grouped, the row's share of
// what was spent (0 to 1).
struct SpendView {
  QString label;
  QString count;
  QString credits;
  double share = 0.0;
};
QList<SpendView> spendRows(const QList<SpendRow>& rows);

struct DayValue {
  QString day;
  qint64 value = 0;
};
// One bar of a day chart: its height as a share of the tallest (at least
// 0.06), none for a bar drawn as a flat baseline.
struct ChartBar {
  QString day;
  qint64 value = 0;
  std::optional<double> height;
  bool empty = true;
};
QList<ChartBar> chartBars(const QList<DayValue>& days);

// The runway figure: "RUNWAY AT THIS PACE" with "18d" (or "—"), or the
// warning "DAYS OF RUNWAY" with "0" once the balance is gone.
struct RunwayFigure {
  bool warning = false;
  QString label;
  QString value;
};
RunwayFigure runway(const CreditSummary& summary);

// "999", "1K", "1.2K", "1.3M": one decimal at most, the unit raised once the
// rounded figure reaches 1,000.
QString compactTokens(qint64 tokens);

// "BRIEF 2 · DEEP 6 · +3 PER STARTED 20 PAGES OVER 20"; empty without
// variants or a page band.
QString priceRowNote(const PriceRow& row);

// The balance broken down: allowance, welcome credits, pass credits, top-up
// credits and whatever else the balance holds, each only when it has any.
struct CreditBucket {
  QString label;
  QString amount;
  std::optional<QString> note;
};
QList<CreditBucket> creditBuckets(const CreditSummary& summary, const QDateTime& now);

}  // namespace quorvel
