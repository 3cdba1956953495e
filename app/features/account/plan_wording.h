#pragma once

// How the account's plan and credits are worded, the same everywhere: the
// plan the account is on, its name, its timing line and explanation, the
// welcome-credit line, the balance in papers and signed amounts. Pure
// functions of the credit summary and the time given as now (local time).

#include <QDateTime>
#include <QString>

#include <optional>

#include "models/credit_catalogue.h"
#include "models/credits.h"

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

}  // namespace quorvel
