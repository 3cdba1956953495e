#pragma once

// What the credit chip says and how it is coloured, as pure functions of a
// balance: the tone (out at 0 or below, low under 15 % of the reference
// amount or when the service flags it, else normal), the bar's fill, the
// chip's text and its title.

#include <QDateTime>
#include <QString>

#include <optional>

#include "data/api/credit_balance.h"
#include "features/account/plan_wording.h"
#include "models/credit_catalogue.h"
#include "widgets/native_plan_details.h"

namespace quorvel {

enum class CreditMeterTone { normal, low, out };
enum class CreditMeterSurface { account, project };

// The reference amount used when the balance names none (or one below 1).
inline constexpr qint64 creditMeterDefaultReference = 150;
inline constexpr double creditMeterLowShare = 0.15;

CreditMeterTone creditMeterTone(const CreditBalance& balance);
// The share of the bar that is filled, 0 to 1.
double creditMeterFill(const CreditBalance& balance);
// "About 12 papers", else the count with grouping separators.
QString creditChipText(const CreditBalance& balance, const std::optional<CreditCatalogue>& catalogue);
// The chip's tooltip and accessible name: with a summary the plan's name,
// the balance and the plan's timing ("Pro · About 40 full papers · Allowance
// resets 1 June 2025"), else "120 credits left · resets 3 Mar".
QString creditChipTitle(const CreditBalance& balance, const std::optional<CreditCatalogue>& catalogue,
                        const QDateTime& now);
// "Paid by Ada", "Paid by the owner".
QString payerChipText(const CreditBalance& balance);
QString payerChipTooltip(const CreditBalance& balance);
// The account's own balance as its summary gives it.
CreditBalance creditBalanceFromSummary(const CreditSummary& summary, const QDateTime& now);

}  // namespace quorvel
