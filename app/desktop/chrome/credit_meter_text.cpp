/*
 * Turns a balance into the chip's tone, bar fill and wording. The functions keep no state and take
 * the time as an argument, so the same input gives the same words, apart from the local time zone
 * used for the reset date. Two shapes of balance run through them: one with a plan summary, worded
 * by the shared plan helpers, and one without, worded from the bare count.
 */
#include "desktop/chrome/credit_meter_text.h"

#include <algorithm>

#include "models/english_dates.h"
#include "state/sync_status.h"

namespace quorvel {

namespace {

// An empty name counts as a missing one, so the sentences built on it are never left with a gap.
QString payer(const CreditBalance& balance) {
  return balance.payerName && !balance.payerName->isEmpty() ? *balance.payerName
                                                            : QStringLiteral("the owner");
}

}  // namespace

// The checks run from worst to mildest: an empty balance is out even when the summary also flags
// it low. Without a usable base the reference is 150, which puts the limit at 22.5: 22 credits are
// low, 23 are normal.
CreditMeterTone creditMeterTone(const CreditBalance& balance) {
  const qint64 available = balance.balance;
  if (available <= 0) return CreditMeterTone::out;
  if (balance.summary && balance.summary->low) return CreditMeterTone::low;
  const qint64 reference = balance.base && *balance.base >= 1 ? *balance.base : creditMeterDefaultReference;
  return double(available) < creditMeterLowShare * double(reference) ? CreditMeterTone::low
                                                                     : CreditMeterTone::normal;
}

// When no fraction is known the bar can only say something or nothing: full from 1 credit up,
// empty below. A known fraction is clamped, so 1.2 still fills just the whole bar.
double creditMeterFill(const CreditBalance& balance) {
  if (const auto fraction = balance.fractionLeft()) return std::clamp(*fraction, 0.0, 1.0);
  return balance.balance < 1 ? 0.0 : 1.0;
}

QString creditChipText(const CreditBalance& balance, const std::optional<CreditCatalogue>& catalogue) {
  // A negative balance is shown as 0, though the headline helper below still receives the raw
  // amount.
  const qint64 count = std::max<qint64>(balance.balance, 0);
  if (balance.summary) {
    if (auto headline = paperBalanceHeadline(balance.balance, catalogue)) {
      // The chip is short of room, so "About 40 full papers" becomes "About 40 papers"; the title
      // keeps the full wording.
      return headline->replace(QStringLiteral("full papers"), QStringLiteral("papers"))
          .replace(QStringLiteral("full paper"), QStringLiteral("paper"));
    }
  }
  return formatCount(count);
}

QString creditChipTitle(const CreditBalance& balance, const std::optional<CreditCatalogue>& catalogue,
                        const QDateTime& now) {
  const qint64 count = std::max<qint64>(balance.balance, 0);
  if (balance.summary) {
    const auto headline = paperBalanceHeadline(balance.balance, catalogue);
    QString title = nativePlanName(*balance.summary, now) + QStringLiteral(" · ") +
                    headline.value_or(QString::number(count) + QStringLiteral(" credits"));
    if (const auto timing = nativePlanTiming(*balance.summary, now)) title += QStringLiteral(" · ") + *timing;
    return title;
  }
  QString title = QStringLiteral("%1 %2 left").arg(formatCount(count), count == 1 ? "credit" : "credits");
  // The reset moment is converted to local time before its date is taken. 23:30 UTC on 2 March
  // reads as 3 March one hour further east.
  if (balance.resetsAt && balance.resetsAt->isValid())
    title += QStringLiteral(" · resets ") + englishDayMonth(balance.resetsAt->toLocalTime().date());
  return title;
}

QString payerChipText(const CreditBalance& balance) { return QStringLiteral("Paid by ") + payer(balance); }

QString payerChipTooltip(const CreditBalance& balance) {
  return QStringLiteral("Work in this project is paid from ") + payer(balance) + QStringLiteral("'s credits");
}

CreditBalance creditBalanceFromSummary(const CreditSummary& summary, const QDateTime& now) {
  CreditBalance balance;
  balance.balance = summary.balance;
  // Trial credits stand in for pass credits while the trial runs. With a grant of 100, trial 50,
  // pass 30 and packs 20 the base is 170 during the trial and 150 after it, and the low limit in
  // creditMeterTone() moves with it.
  const bool trialRunning = summary.trial && !summary.trial->endedAt(now);
  balance.base =
      summary.grant + (trialRunning ? summary.trial->credits : summary.passCredits) + summary.packCredits;
  balance.resetsAt = summary.resetDate;
  balance.isOwn = true;
  balance.summary = summary;
  return balance;
}

}  // namespace quorvel
