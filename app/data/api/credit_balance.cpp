/*
 * Reads a project's credits answer into a CreditBalance and computes the share left. The plain
 * overload wraps its argument and forwards to the shared one, so there is a single reading path.
 * That path takes payer and owner first, then the balance object, which also feeds a CreditSummary
 * through summaryObjectOf.
 */
#include "data/api/credit_balance.h"

#include <algorithm>
#include <type_traits>

#include "models/value_reading.h"
#include "models/wire/credits_wire.h"

namespace quorvel {
namespace {

template <class T>
Json jsonOr(const std::optional<T>& value) {
  if (!value) return nullptr;
  // Decided at compile time, since toStdString would not compile for a bool or a number.
  if constexpr (std::is_same_v<T, QString>) {
    return value->toStdString();
  } else {
    return *value;
  }
}

template <class View>
Json objectOr(const std::optional<View>& view) {
  // Null covers both a missing view and a view without an object behind it.
  if (!view || !view->shared()) return nullptr;
  return *view->shared();
}

// The project's balance object in the shape of the account's credit summary,
// so the pages that show one can show the other. A value of an unexpected
// type is sent on as null.
Json summaryObjectOf(const CreditBalanceWire& b) {
  Json out = Json::object();
  out["welcome_credits"] = objectOr(b.welcomeCredits());
  out["welcome_credits_refusal"] = objectOr(b.welcomeCreditsRefusal());
  out["topup_eligible"] = jsonOr(b.topupEligible());
  // Names shift here: available 70, monthly_allowance 100 and allowance 25 become balance 70,
  // grant 100 and grant_left 25.
  out["balance"] = jsonOr(b.available());
  out["grant"] = jsonOr(b.monthlyAllowance());
  out["grant_left"] = jsonOr(b.allowance());
  out["pass_credits"] = jsonOr(b.pass());
  out["pass_expires_at"] = jsonOr(b.passExpiresAt());
  out["pack_credits"] = jsonOr(b.topup());
  out["reset_date"] = jsonOr(b.periodEnd());
  out["tier"] = jsonOr(b.tier());
  return out;
}

}  // namespace

std::optional<double> CreditBalance::fractionLeft() const {
  if (!base || *base <= 0) return std::nullopt;
  // Cast before dividing, as 40 / 200 in integers would be 0, not 0.2.
  return std::clamp(static_cast<double>(balance) / static_cast<double>(*base), 0.0, 1.0);
}

CreditBalance CreditBalance::fromProject(const Json& projectCredits) {
  return fromProject(shareJson(projectCredits));
}

CreditBalance CreditBalance::fromProject(const JsonPtr& projectCredits) {
  const JsonPtr object = objectOrEmpty(projectCredits);
  const ProjectCreditsWire credits(object);
  CreditBalance out;
  const auto payer = object->find("payer_name");
  if (payer != object->end()) out.payerName = nonEmptyText(*payer);
  out.isOwn = unlessFalse(credits.isOwn());
  out.ownerPro = credits.ownerPro();

  const std::optional<CreditBalanceWire> b = credits.balance();
  // Payer and owner are already set; balance stays 0, base and summary absent.
  if (!b) return out;
  out.balance = b->available().value_or(0);
  out.base = b->lowBalanceBase();
  // The first base present wins, even a 0, which then leaves fractionLeft absent.
  if (!out.base) out.base = b->monthlyAllowance();
  if (!out.base) out.base = b->allowance();
  out.resetsAt = timeOf(b->periodEnd());
  if (!out.ownerPro) out.ownerPro = b->topupEligible();
  out.summary = CreditSummary::fromJson(summaryObjectOf(*b));
  return out;
}

}  // namespace quorvel
