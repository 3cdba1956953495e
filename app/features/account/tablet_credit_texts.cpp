/*
 * Turns loaded ledger rows, price rows and Lab pool values into display text, using only the
 * arguments passed in. Dates and price notes come from the shared plan wording, and numbers go
 * through one count formatter, so they read the same across these texts. Optional parts are left
 * out together with their separators.
 */
#include "features/account/tablet_credit_texts.h"

#include <QStringList>

#include "features/account/plan_wording.h"
#include "state/sync_status.h"

namespace quorvel {

// When recent or cycle has nothing more, the label moves on to earlier activity. In all mode there
// is nothing wider to offer, so the label is none.
std::optional<QString> creditActivityMoreLabel(ActivityMode mode, bool hasMore) {
  switch (mode) {
    case ActivityMode::recent:
      return hasMore ? QStringLiteral("Show the full cycle") : QStringLiteral("Show earlier activity");
    case ActivityMode::cycle:
      return hasMore ? QStringLiteral("Show more") : QStringLiteral("Show earlier activity");
    case ActivityMode::all:
      if (hasMore) return QStringLiteral("Show more");
      return std::nullopt;
  }
  // Reached only by a value outside the enumerators. Without a default case, compilers can warn
  // when a new mode is not handled above.
  return std::nullopt;
}

QString ledgerRowTitle(const LedgerRow& row) {
  return row.held() ? row.task + QStringLiteral(" · held") : row.task;
}

QString ledgerRowSubtitle(const LedgerRow& row, const QDateTime& now) {
  QString text = ledgerWhen(row.when, now);
  if (const std::optional<QString> detail = row.detail()) text += QStringLiteral(" · ") + *detail;
  return text;
}

QString ledgerBalanceLeft(const LedgerRow& row) {
  return formatCount(row.balanceAfter) + QStringLiteral(" left");
}

QString priceRowPrice(const PriceRow& row) {
  if (row.free) return QStringLiteral("FREE");
  return formatCount(row.credits) + QStringLiteral(" CR");
}

QString priceRowSubtitle(const PriceRow& row) {
  QStringList lines;
  // A detail can be set and still be empty; joining it would leave a blank line above the note.
  if (row.detail && !row.detail->isEmpty()) lines << *row.detail;
  const QString note = priceRowNote(row);
  if (!note.isEmpty()) lines << note;
  return lines.join(u'\n');
}

QString labPoolLead(const LabPool& pool) {
  return formatCount(pool.allowancePerSeat) +
         QStringLiteral(" credits per seat flow into one balance. Billing is managed by ") + pool.ownerName +
         QStringLiteral(".");
}

std::optional<QString> labPoolPeriod(const LabPool& pool) {
  if (!pool.periodStart || !pool.periodEnd) return std::nullopt;
  return upperDay(*pool.periodStart) + QStringLiteral(" – ") + upperDay(*pool.periodEnd);
}

qint64 labPoolAvailable(const LabPool& pool) { return pool.balance < 1 ? 0 : pool.balance; }

QString labMemberTitle(const LabMember& member) {
  QString title = member.name;
  // Both marks can apply, always in this order, as in "Ada · Owner · Removed".
  if (member.isOwner) title += QStringLiteral(" · Owner");
  if (!member.active) title += QStringLiteral(" · Removed");
  return title;
}

QString labMemberSubtitle(const LabMember& member) {
  QString text = member.email + u'\n' + formatCount(member.spent) + QStringLiteral(" spent");
  // Held credits appear from 1 up, but remaining is tested for presence only, so 0 is still
  // written as "0 left".
  if (member.held >= 1) text += QStringLiteral(" + ") + formatCount(member.held) + QStringLiteral(" held");
  if (member.remaining)
    text += QStringLiteral(" · ") + formatCount(*member.remaining) + QStringLiteral(" left");
  return text;
}

QString labMemberCap(const LabMember& member) {
  if (!member.monthlyCreditCap) return QStringLiteral("No cap");
  return formatCount(*member.monthlyCreditCap) + QStringLiteral(" cap");
}

}  // namespace quorvel
