#pragma once

// When the account's credits run low or out: the balance as the rule needs it,
// the pure rule that turns a balance and a warning share into a notice, and
// the key under which a dismissed notice stays away. A dismissal lasts as long
// as its key: a new allowance period, a new end date or a change of level
// makes a new key, so the notice comes back.

#include <QDateTime>
#include <QString>

#include <optional>

#include "models/json.h"

namespace quorvel {

struct AccountBalance {
  qint64 available = 0;
  // "enterprise" selects the Lab wording.
  QString tier;
  // The welcome credits: whether the account has them, and when they end.
  bool hasTrial = false;
  std::optional<QDateTime> trialEndsAt;
  bool topupEligible = false;
  // Above 0: a monthly allowance applies.
  qint64 allowance = 0;
  // What the available credits are measured against.
  qint64 lowBalanceBase = 0;
  std::optional<QDateTime> periodEnd;
  std::optional<QDateTime> passExpiresAt;

  // Over the answer of the account's balance; none when a required field
  // ("available", "tier", "topup_eligible", "monthly_allowance",
  // "low_balance_base") is missing or of the wrong type.
  static std::optional<AccountBalance> fromJson(const JsonPtr& json);
};

enum class LowBalanceLevel { low, critical };

struct LowBalanceNotice {
  LowBalanceLevel level = LowBalanceLevel::low;
  QString title;
  QString body;
  // The level's name, ":" and the UTC day "YYYY-MM-DD", or "one-time".
  QString dismissKey;

  friend bool operator==(const LowBalanceNotice&, const LowBalanceNotice&) = default;
};

// The warning share used while no price catalogue is loaded.
inline constexpr double kDefaultLowBalanceShare = 0.15;

// None while the balance is at or above `share` of its base.
std::optional<LowBalanceNotice> lowBalanceNotice(const AccountBalance& balance, double share);

// "1 credit", "1,250 credits".
QString creditsLabel(qint64 count);

// The day of the month and the English three-letter month ("5 Mar").
QString resetDay(const QDateTime& time);

}  // namespace quorvel
