#include "features/account/plan_wording.h"

#include <QLocale>

#include "state/sync_status.h"

namespace quorvel {

namespace {

// "3 March 2025", with English month names whatever the system's language.
QString longDay(const QDateTime& time) {
  return QLocale::c().toString(time.toLocalTime().date(), QStringLiteral("d MMMM yyyy"));
}

}  // namespace

NativePlan nativePlan(const CreditSummary& summary, const QDateTime& now) {
  if (summary.organization || summary.tier == u"enterprise") return NativePlan::lab;
  const bool eligible = summary.topupEligible.value_or(summary.tier == u"pro" && summary.grant > 0);
  if (eligible && summary.grant > 0) return NativePlan::monthly;
  if (!eligible) return NativePlan::free;
  return !summary.passExpiresAt || *summary.passExpiresAt > now ? NativePlan::threeMonths : NativePlan::free;
}

QString nativePlanName(const CreditSummary& summary, const QDateTime& now) {
  switch (nativePlan(summary, now)) {
    case NativePlan::monthly:
      return QStringLiteral("Pro");
    case NativePlan::threeMonths:
      return QStringLiteral("Pro, 3 months");
    case NativePlan::lab:
      return QStringLiteral("Lab");
    case NativePlan::free:
      break;
  }
  return QStringLiteral("Free");
}

std::optional<QString> nativePlanTiming(const CreditSummary& summary, const QDateTime& now) {
  switch (nativePlan(summary, now)) {
    case NativePlan::free:
      return welcomeCreditTiming(summary, now);
    case NativePlan::threeMonths:
      if (!summary.passExpiresAt) return QStringLiteral("Never renews");
      return QStringLiteral("Ends ") + longDay(*summary.passExpiresAt) + QStringLiteral(" · never renews");
    case NativePlan::monthly:
    case NativePlan::lab:
      break;
  }
  if (!summary.resetDate) return std::nullopt;
  return QStringLiteral("Allowance resets ") + longDay(*summary.resetDate);
}

std::optional<QString> welcomeCreditTiming(const CreditSummary& summary, const QDateTime& now) {
  if (!summary.trial) return std::nullopt;
  const AccountTrial& trial = *summary.trial;
  if (trial.endedAt(now)) {
    QString text = QStringLiteral("Welcome credits expired");
    if (trial.endsAt) text += QStringLiteral(" ") + longDay(*trial.endsAt);
    return text;
  }
  QString text = trial.remaining > 0
                     ? formatCount(trial.remaining) + QStringLiteral(" of ") + formatCount(trial.credits) +
                           QStringLiteral(" welcome credits left")
                     : QStringLiteral("Welcome credits used up");
  if (trial.endsAt) text += QStringLiteral(" · expire ") + longDay(*trial.endsAt);
  return text;
}

QString nativePlanExplanation(const CreditSummary& summary, const QDateTime& now) {
  if (summary.balance < 1)
    return QStringLiteral(
        "Reading existing papers, notes, search and exports still work. No credits left for costed "
        "processing, questions or Discover scans.");
  QString text = QStringLiteral("Papers, questions and other AI tasks share this allowance.");
  if (nativePlan(summary, now) == NativePlan::free)
    text += QStringLiteral(" Free has no time limit. Held top-up credits stay spendable and never expire.");
  if (summary.low) text += QStringLiteral(" Your balance is low.");
  return text;
}

std::optional<QString> paperBalanceHeadline(qint64 balance, const std::optional<CreditCatalogue>& catalogue) {
  if (balance <= 0 || !catalogue || !catalogue->hasFullPaperPrice() || catalogue->paper() <= 0)
    return std::nullopt;
  const qint64 papers = balance / catalogue->paper();
  return QStringLiteral("About %1 %2").arg(formatCount(papers), papers == 1 ? "full paper" : "full papers");
}

std::optional<QString> paperBalanceHeadline(const CreditSummary& summary,
                                            const std::optional<CreditCatalogue>& catalogue) {
  return paperBalanceHeadline(summary.balance, catalogue);
}

QString signedAmount(qint64 amount) {
  if (amount > 0) return QStringLiteral("+") + formatCount(amount);
  if (amount == 0) return QStringLiteral("0");
  return QStringLiteral("\u2212") + formatCount(-amount);
}

}  // namespace quorvel
