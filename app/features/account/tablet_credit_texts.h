#pragma once

// The words of the tablet's plan and credits sections: the ledger's rows and
// its widening button, the price list's prices and the Lab pool's seats, as
// pure functions of the loaded values.

#include <QDateTime>
#include <QString>

#include <optional>

#include "features/account/credit_activity_controller.h"
#include "models/credits.h"
#include "models/price_list.h"

namespace quorvel {

// The label of the button that widens the ledger; none when nothing is left.
std::optional<QString> creditActivityMoreLabel(ActivityMode mode, bool hasMore);

// "Search · held" for a hold; the task alone otherwise.
QString ledgerRowTitle(const LedgerRow& row);
// "Y’DAY · Methods review · Thesis".
QString ledgerRowSubtitle(const LedgerRow& row, const QDateTime& now);
// "1,240 left".
QString ledgerBalanceLeft(const LedgerRow& row);

// "FREE" for a free row whatever its credits, else "1,200 CR".
QString priceRowPrice(const PriceRow& row);
// The detail and the note, each on its own line, those present and not empty.
QString priceRowSubtitle(const PriceRow& row);

// "400 credits per seat flow into one balance. Billing is managed by Ada."
QString labPoolLead(const LabPool& pool);
// "3 MAR – 2 APR"; none unless both dates are known.
std::optional<QString> labPoolPeriod(const LabPool& pool);
// A balance below 1 is shown as 0.
qint64 labPoolAvailable(const LabPool& pool);
QString labMemberTitle(const LabMember& member);
// The e-mail, then on a new line what was spent, held and is left.
QString labMemberSubtitle(const LabMember& member);
// "500 cap", "0 cap", or "No cap" when there is none.
QString labMemberCap(const LabMember& member);

}  // namespace quorvel
