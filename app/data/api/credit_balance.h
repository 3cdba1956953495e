#pragma once

// A credit balance as one project sees it: the credits available to work in
// the project, who pays for them and, when the service says, what they are
// measured against.

#include <QDateTime>
#include <QString>

#include <optional>

#include "models/credits.h"
#include "models/json.h"

namespace quorvel {

struct CreditBalance {
  qint64 balance = 0;
  // What the balance is measured against, for the share left.
  std::optional<qint64> base;
  std::optional<QDateTime> resetsAt;
  // Who pays for the project's credit use, when it is not the user.
  std::optional<QString> payerName;
  bool isOwn = true;
  std::optional<CreditSummary> summary;
  // Whether the paying owner is on the Pro plan.
  std::optional<bool> ownerPro;

  // balance / base clamped to 0..1; absent without a base above 0.
  [[nodiscard]] std::optional<double> fractionLeft() const;

  // Over a project's credits answer ({"balance": {...}, "is_own", "owner_pro",
  // "payer_name"}). Never fails on content.
  static CreditBalance fromProject(const Json& projectCredits);
  static CreditBalance fromProject(const JsonPtr& projectCredits);
};

}  // namespace quorvel
