#pragma once

// The published price list as the credits pages show it, and the shared credit
// pool of a Lab organisation with its seats. Plain values read when built.

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

#include "models/json.h"

namespace quorvel {

struct PriceVariant {
  qint64 credits = 0;
  QString label;

  static PriceVariant fromJson(const JsonPtr& json);
};

// One priced action.
struct PriceRow {
  QString label;
  std::optional<QString> detail;
  QString icon;
  qint64 credits = 0;
  // Shown as free instead of with its price.
  bool free = false;
  QList<PriceVariant> variants;
  // Extra credits for every started band of bandPages pages beyond the first band.
  std::optional<qint64> bandCredits;
  std::optional<qint64> bandPages;

  static PriceRow fromJson(const JsonPtr& json);
  // Both band members present and above 0; otherwise the price is flat.
  [[nodiscard]] bool hasPageBand() const;
};

struct PriceGroup {
  QString title;
  QList<PriceRow> rows;

  static PriceGroup fromJson(const JsonPtr& json);
};

struct PriceList {
  QList<PriceGroup> groups;
  std::optional<QString> footnote;

  static PriceList fromJson(const JsonPtr& json);
  static PriceList fromJson(const Json& json);
};

// One seat of a Lab pool.
struct LabMember {
  QString name;
  QString email;
  bool isOwner = false;
  // None: no cap, which is not a cap of 0.
  std::optional<qint64> monthlyCreditCap;
  qint64 spent = 0;
  qint64 held = 0;
  std::optional<qint64> remaining;
  // An inactive member has been removed from the pool.
  bool active = true;

  static LabMember fromJson(const JsonPtr& json);
};

struct LabPool {
  QString name;
  QString ownerName;
  qint64 seatCount = 0;
  qint64 allowancePerSeat = 0;
  qint64 monthlyAllowance = 0;
  // May be below 0; the pool view shows a negative balance as 0.
  qint64 balance = 0;
  std::optional<QDateTime> periodStart;
  std::optional<QDateTime> periodEnd;
  QList<LabMember> members;

  static LabPool fromJson(const JsonPtr& json);
  static LabPool fromJson(const Json& json);
};

}  // namespace quorvel
