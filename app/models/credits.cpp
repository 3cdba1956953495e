/*
 * Turns the service's credit, ledger and storage objects into values for the app. Each reader
 * wraps its object in a wire type, takes the optional fields and puts a default where one is
 * missing, while nested parts go through their own fromJson. CreditSummary and StorageUsage also
 * keep the object itself, and welcomeRefusal and the storage getters read it again on each call.
 * For the ledger, the caller's time is passed down from page to row.
 */
#include "models/credits.h"

#include <algorithm>

#include "models/value_lists.h"
#include "models/value_reading.h"
#include "models/wire/credits_wire.h"

namespace quorvel {

namespace {

// Serves value types whose fromJson also needs the current time; every row of one call gets the
// same time.
template <class Value, class Record>
QList<Value> rowsAt(const std::optional<QList<Record>>& records, const QDateTime& now) {
  QList<Value> out;
  for (const auto& record : listOr(records)) out.append(Value::fromJson(record.shared(), now));
  return out;
}

}  // namespace

// --- welcome credits ----------------------------------------------------------------

AccountTrial AccountTrial::fromJson(const JsonPtr& json) {
  const WelcomeCreditsStateWire trial(json);
  // The braces fill the fields by position. credits and remaining share a type, so swapping them
  // in the struct would compile and mix up the two amounts; the other readers that return braces
  // depend on field order too.
  return {timeOf(trial.endsAt()), trial.credits().value_or(0), trial.remaining().value_or(0),
          onlyTrue(trial.ended())};
}

std::optional<AccountTrial> AccountTrial::fromCreditResponse(const JsonPtr& json) {
  if (const auto trial = CreditSummaryWire(json).welcomeCredits()) return fromJson(trial->shared());
  return std::nullopt;
}

bool AccountTrial::endedAt(const QDateTime& time) const {
  // The flag wins over the date, so credits marked as ended stay ended even when endsAt lies
  // ahead. Without flag or date they have not ended, and an end equal to the given time counts as
  // ended.
  if (ended) return true;
  if (!endsAt) return false;
  return *endsAt <= time;
}

// --- summary parts ------------------------------------------------------------------

SpendRow SpendRow::fromJson(const JsonPtr& json) {
  const SpendRowWire row(json);
  return {jsonStringOr(row, "label"), row.count().value_or(0), row.credits().value_or(0)};
}

BurnDay BurnDay::fromJson(const JsonPtr& json) {
  const BurnDayWire day(json);
  return {jsonStringOr(day, "day"), day.credits().value_or(0)};
}

ModelUsageDay ModelUsageDay::fromJson(const JsonPtr& json) {
  const AIUsageDayWire day(json);
  return {jsonStringOr(day, "day"), day.inputTokens().value_or(0), day.outputTokens().value_or(0)};
}

ModelUsage ModelUsage::fromJson(const JsonPtr& json) {
  const AIUsageSummaryWire usage(json);
  return {usage.calls().value_or(0), usage.inputTokens().value_or(0), usage.outputTokens().value_or(0),
          usage.costUsd().value_or(0.0), valuesFrom<ModelUsageDay>(usage.daily())};
}

// The object's content is ignored; that the optional in CreditSummary is filled is the whole
// information.
CreditOrganization CreditOrganization::fromJson(const JsonPtr&) { return {}; }

// --- CreditSummary ------------------------------------------------------------------

CreditSummary CreditSummary::fromJson(JsonPtr json) {
  CreditSummary out;
  // Has to come first: json is moved from here, and everything below reads from out.raw.
  out.raw = objectOrEmpty(std::move(json));
  const CreditSummaryWire summary(out.raw);
  out.balance = summary.balance().value_or(0);
  out.trial = AccountTrial::fromCreditResponse(out.raw);
  // Kept optional, like runwayDays below, so that a value not sent stays distinct from false or 0.
  out.topupEligible = summary.topupEligible();
  out.tier = jsonStringOr(summary, "tier", QStringLiteral("free"));
  out.grant = summary.grant().value_or(0);
  out.grantLeft = summary.grantLeft().value_or(0);
  out.passCredits = summary.passCredits().value_or(0);
  out.passExpiresAt = timeOf(summary.passExpiresAt());
  out.packCredits = summary.packCredits().value_or(0);
  out.cycleStart = timeOf(summary.cycleStart());
  out.resetDate = timeOf(summary.resetDate());
  out.runwayDays = summary.runwayDays();
  out.averagePerDay = summary.averagePerDay().value_or(0);
  out.spendByTask = valuesFrom<SpendRow>(summary.spendByTask());
  out.dailyBurn = valuesFrom<BurnDay>(summary.dailyBurn());
  out.modelUsage = ModelUsage::fromJson(sharedOf(summary.modelUsage()));
  out.low = onlyTrue(summary.low());
  out.empty = onlyTrue(summary.empty());
  if (const auto organization = summary.organization()) {
    out.organization = CreditOrganization::fromJson(organization->shared());
  }
  return out;
}

double CreditSummary::fractionLeft() const {
  // Keeps a zero or negative grant out of the division. With a grant of 200, 50 left gives 0.25,
  // and 250 left is held at 1.
  if (grant < 1) return 0.0;
  return std::clamp(static_cast<double>(grantLeft) / static_cast<double>(grant), 0.0, 1.0);
}

std::optional<QString> CreditSummary::welcomeRefusal() const {
  const auto refusal = CreditSummaryWire(raw).welcomeCreditsRefusal();
  return refusal ? refusal->reason() : std::nullopt;
}

// --- ledger -------------------------------------------------------------------------

LedgerRow LedgerRow::fromJson(const JsonPtr& json, const QDateTime& now) {
  const LedgerRowWire row(json);
  // target and project_name stay none when missing, which lets detail leave them out, while the
  // other texts are plain strings.
  return {timeOf(row.when()).value_or(now),  jsonStringOr(row, "task"), jsonStringAt(row, "target"),
          jsonStringAt(row, "project_name"), row.amount().value_or(0),  row.balanceAfter().value_or(0),
          jsonStringOr(row, "icon"),         jsonStringOr(row, "state")};
}

std::optional<QString> LedgerRow::detail() const {
  QList<QString> parts;
  if (target) parts.append(*target);
  if (projectName) parts.append(*projectName);
  if (parts.isEmpty()) return std::nullopt;
  return parts.join(QStringLiteral(" · "));
}

LedgerPage LedgerPage::fromJson(const JsonPtr& json, const QDateTime& now) {
  const LedgerPageWire page(json);
  return {rowsAt<LedgerRow>(page.entries(), now), onlyTrue(page.hasMore())};
}

// --- storage ------------------------------------------------------------------------

StorageUsage::StorageUsage(JsonPtr json) : _raw(objectOrEmpty(std::move(json))) {}
qint64 StorageUsage::capBytes() const { return StorageUsageWire(_raw).capBytes().value_or(0); }
qint64 StorageUsage::usedBytes() const { return StorageUsageWire(_raw).usedBytes().value_or(0); }
bool StorageUsage::measurementComplete() const {
  return onlyTrue(StorageUsageWire(_raw).measurementComplete());
}

bool StorageUsage::full() const {
  const auto cap = StorageUsageWire(_raw).capBytes();
  // Without the test for a cap above 0, a cap of 0 would count as full even with nothing stored.
  return cap && *cap > 0 && usedBytes() >= *cap;
}

double StorageUsage::fraction() const {
  const auto cap = StorageUsageWire(_raw).capBytes();
  if (!cap || *cap < 1) return 0.0;
  return std::clamp(static_cast<double>(usedBytes()) / static_cast<double>(*cap), 0.0, 1.0);
}

// Use is shown with two decimals and the cap with none, so a cap of 1.6 GB reads as "2 GB".
QString StorageUsage::label() const {
  constexpr double kGigabyte = 1'000'000'000.0;
  return QStringLiteral("%1 GB of %2 GB")
      .arg(QString::number(static_cast<double>(usedBytes()) / kGigabyte, 'f', 2),
           QString::number(static_cast<double>(capBytes()) / kGigabyte, 'f', 0));
}

QString formatCredits(qint64 credits) {
  const bool negative = credits < 0;
  // The smallest qint64 has no positive counterpart, so negating it directly would overflow.
  // Adding 1 first and giving it back as unsigned avoids that: -5 becomes -4, then 4, then 5.
  const quint64 magnitude = negative ? quint64(-(credits + 1)) + 1 : quint64(credits);
  QString digits = QString::number(magnitude);
  // Works from the right so that the positions still to come do not shift: 1234567 becomes
  // 1234,567 and then 1,234,567. Stopping at 0 keeps a comma from leading a number such as 123.
  for (qsizetype i = digits.size() - 3; i > 0; i -= 3) digits.insert(i, QLatin1Char(','));
  return negative ? QLatin1Char('-') + digits : digits;
}

}  // namespace quorvel
