/*
 * Reads the service's balance answer into a plain struct and turns that struct, together with a
 * warning share, into at most one notice. The rule picks the level first, then the date behind the
 * dismiss key, then the texts. It reads no clock and no store, so the result depends only on its
 * arguments and, for the day shown, on the local time zone.
 */
#include "features/projects/low_balance.h"

#include <QLocale>

#include <cmath>

#include "models/value_reading.h"
#include "models/wire/credits_wire.h"
#include "state/sync_status.h"

namespace quorvel {

namespace {

QString levelName(LowBalanceLevel level) {
  return level == LowBalanceLevel::critical ? QStringLiteral("critical") : QStringLiteral("low");
}

}  // namespace

std::optional<AccountBalance> AccountBalance::fromJson(const JsonPtr& json) {
  if (!json || !json->is_object()) return std::nullopt;
  const CreditBalanceWire wire(json);
  const auto available = wire.available();
  const auto tier = wire.tier();
  const auto topup = wire.topupEligible();
  const auto allowance = wire.monthlyAllowance();
  const auto base = wire.lowBalanceBase();
  if (!available || !tier || !topup || !allowance || !base) return std::nullopt;
  AccountBalance out;
  out.available = *available;
  out.tier = *tier;
  out.topupEligible = *topup;
  out.allowance = *allowance;
  out.lowBalanceBase = *base;
  // hasTrial follows the presence of the object and not its end date, so welcome credits without
  // an end still get their own wording.
  if (const auto trial = wire.welcomeCredits()) {
    out.hasTrial = true;
    out.trialEndsAt = timeOf(trial->endsAt());
  }
  out.periodEnd = timeOf(wire.periodEnd());
  out.passExpiresAt = timeOf(wire.passExpiresAt());
  return out;
}

QString creditsLabel(qint64 count) {
  return formatCount(count) + (count == 1 ? QStringLiteral(" credit") : QStringLiteral(" credits"));
}

QString resetDay(const QDateTime& time) {
  return QLocale(QLocale::English).toString(time.toLocalTime().date(), QStringLiteral("d MMM"));
}

std::optional<LowBalanceNotice> lowBalanceNotice(const AccountBalance& balance, double share) {
  // A base of zero or less counts as a full balance, which avoids dividing by zero: 5 credits on a
  // base of 0 give 1.0.
  const double ratio = balance.lowBalanceBase <= 0 ? 1.0
                                                   : static_cast<double>(balance.available) /
                                                         static_cast<double>(balance.lowBalanceBase);
  LowBalanceLevel level;
  // Tested before the share, so an empty account or one under 5% is critical even for a share of
  // 0. 40 of 1000 is 0.04 and critical; 50 of 1000 is 0.05 and goes on to the share test.
  if (balance.available <= 0 || ratio < 0.05) {
    level = LowBalanceLevel::critical;
  } else if (ratio < share) {
    level = LowBalanceLevel::low;
  } else {
    // Also when the comparison is undefined (a share that is not a number).
    return std::nullopt;
  }

  // With top-up the pass expiry is taken alone, even when it is empty. Otherwise the trial's end
  // comes first and the pass expiry fills in for it.
  const std::optional<QDateTime> ends =
      balance.topupEligible ? balance.passExpiresAt
                            : (balance.trialEndsAt ? balance.trialEndsAt : balance.passExpiresAt);
  const bool allowanceCase = balance.allowance > 0;
  // With an allowance the key follows the period end only, while the sentence below can still fall
  // back to `ends`. Such a notice may say "Ends 5 Mar." and yet have the key "low:one-time".
  const std::optional<QDateTime> keyDate = allowanceCase ? balance.periodEnd : ends;

  LowBalanceNotice notice;
  notice.level = level;
  // The day is taken in UTC, so one instant gives one key in whatever time zone the computer is;
  // the text shows the local day.
  notice.dismissKey =
      levelName(level) + u':' +
      (keyDate ? keyDate->toUTC().toString(Qt::ISODate).left(10) : QStringLiteral("one-time"));

  QString timing;
  if (allowanceCase && balance.periodEnd) {
    timing = QStringLiteral(" The allowance resets ") + resetDay(*balance.periodEnd) + u'.';
  } else if (ends) {
    timing = QStringLiteral(" Ends ") + resetDay(*ends) + u'.';
  }

  QString runningLow;
  if (allowanceCase) {
    runningLow = balance.tier == QLatin1String("enterprise") ? QStringLiteral("your Lab allowance")
                                                             : QStringLiteral("your Pro monthly allowance");
  } else if (balance.topupEligible) {
    runningLow = QStringLiteral("your Pro, 3 months allowance");
  } else if (balance.hasTrial) {
    runningLow = QStringLiteral("your welcome credits");
  } else {
    runningLow = QStringLiteral("your credits");
  }

  if (balance.available <= 0) {
    notice.title = QStringLiteral("Out of credits — AI tasks are paused");
    notice.body = QStringLiteral("Reading existing papers, notes, search and exports still work.") + timing;
  } else {
    notice.title =
        QStringLiteral("Low balance — ") + creditsLabel(balance.available) + QStringLiteral(" left");
    // std::round sends halves away from zero: 1 of 8 is 12.5 and reads 13%.
    notice.body = QString::number(static_cast<qint64>(std::round(ratio * 100))) + QStringLiteral("% of ") +
                  runningLow + u'.' + timing;
  }
  return notice;
}

}  // namespace quorvel
