#pragma once

// The account's credit summary (welcome credits, spend by task, daily burn,
// model usage), one page of the credit ledger and the account's storage use.
//
// The summary and the ledger are plain values read when built; the summary also
// keeps its object as `raw` for the welcome-credit refusal. StorageUsage keeps
// its object and reads on demand. A project's balance object builds a
// CreditSummary too, so every field has a default for a missing key.

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

#include "models/json.h"

namespace quorvel {

// The number with "," before every group of three digits ("-" first when negative).
QString formatCredits(qint64 credits);

// The account's welcome credits.
struct AccountTrial {
  std::optional<QDateTime> endsAt;
  qint64 credits = 0;    // granted
  qint64 remaining = 0;  // not yet spent
  bool ended = false;

  static AccountTrial fromJson(const JsonPtr& json);
  // The "welcome_credits" object of a credits response, when it is an object.
  static std::optional<AccountTrial> fromCreditResponse(const JsonPtr& json);

  // Ended, or its end is not after the given time (pass the current local time).
  [[nodiscard]] bool endedAt(const QDateTime& time) const;
};

// Spend on one kind of task.
struct SpendRow {
  QString label;
  qint64 count = 0;
  qint64 credits = 0;

  static SpendRow fromJson(const JsonPtr& json);
};

// Credits spent on one calendar day; the day is kept as the text sent.
struct BurnDay {
  QString day;
  qint64 credits = 0;

  static BurnDay fromJson(const JsonPtr& json);
};

struct ModelUsageDay {
  QString day;
  qint64 inputTokens = 0;
  qint64 outputTokens = 0;

  static ModelUsageDay fromJson(const JsonPtr& json);
};

// AI model use over the reporting window.
struct ModelUsage {
  qint64 calls = 0;
  qint64 inputTokens = 0;
  qint64 outputTokens = 0;
  double costUsd = 0.0;
  QList<ModelUsageDay> daily;

  // A null pointer reads as an empty object.
  static ModelUsage fromJson(const JsonPtr& json);
};

// The Lab organisation that pays for the account; only its presence is read.
struct CreditOrganization {
  static CreditOrganization fromJson(const JsonPtr& json);
};

struct CreditSummary {
  qint64 balance = 0;
  std::optional<AccountTrial> trial;
  // As sent: true, false or none.
  std::optional<bool> topupEligible;
  QString tier = QStringLiteral("free");
  qint64 grant = 0;
  qint64 grantLeft = 0;
  // Holds the remaining welcome credits while they have not ended.
  qint64 passCredits = 0;
  std::optional<QDateTime> passExpiresAt;
  qint64 packCredits = 0;
  std::optional<QDateTime> cycleStart;
  std::optional<QDateTime> resetDate;
  // None when not sent, which is not 0.
  std::optional<qint64> runwayDays;
  qint64 averagePerDay = 0;
  QList<SpendRow> spendByTask;
  QList<BurnDay> dailyBurn;
  ModelUsage modelUsage;
  bool low = false;
  bool empty = false;
  std::optional<CreditOrganization> organization;
  JsonPtr raw;

  // Never fails on content.
  static CreditSummary fromJson(JsonPtr json);
  static CreditSummary fromJson(Json json) { return fromJson(shareJson(std::move(json))); }

  // grantLeft / grant clamped to 0..1; 0 for a grant below 1.
  [[nodiscard]] double fractionLeft() const;
  // Why the service refused welcome credits to this account, if it did.
  [[nodiscard]] std::optional<QString> welcomeRefusal() const;
};

// One movement of credits.
struct LedgerRow {
  QDateTime when;
  QString task;
  std::optional<QString> target;
  std::optional<QString> projectName;
  qint64 amount = 0;  // positive adds, negative spends
  qint64 balanceAfter = 0;
  QString icon;
  QString state;  // "held" for credits held rather than spent

  // `now` stands in for a missing or unparsable "when".
  static LedgerRow fromJson(const JsonPtr& json, const QDateTime& now);

  [[nodiscard]] bool held() const { return state == QLatin1String("held"); }
  // Target and project name, those present, joined by " · ".
  [[nodiscard]] std::optional<QString> detail() const;
};

struct LedgerPage {
  QList<LedgerRow> entries;
  bool hasMore = false;

  static LedgerPage fromJson(const JsonPtr& json, const QDateTime& now);
};

// The storage the account owns; read from its object on demand.
class StorageUsage {
 public:
  explicit StorageUsage(JsonPtr json);
  explicit StorageUsage(Json json) : StorageUsage(shareJson(std::move(json))) {}

  [[nodiscard]] const JsonPtr& raw() const { return _raw; }
  [[nodiscard]] qint64 capBytes() const;
  [[nodiscard]] qint64 usedBytes() const;
  // False while the service is still measuring.
  [[nodiscard]] bool measurementComplete() const;
  // At or over a cap above 0; a missing or zero cap is never full.
  [[nodiscard]] bool full() const;
  // used / cap clamped to 0..1; 0 without a cap of at least 1.
  [[nodiscard]] double fraction() const;
  // "1.25 GB of 5 GB" in decimal gigabytes.
  [[nodiscard]] QString label() const;

 private:
  JsonPtr _raw;
};

}  // namespace quorvel
