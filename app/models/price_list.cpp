/*
 * Turns the service's price list and Lab pool objects into plain values. Each builder wraps its
 * object in a wire reader and fills the struct by position; valuesFrom builds the nested lists,
 * from groups down to rows and variants, and from a pool to its members.
 */
#include "models/price_list.h"

#include "models/value_lists.h"
#include "models/value_reading.h"
#include "models/wire/credits_wire.h"

namespace quorvel {

PriceVariant PriceVariant::fromJson(const JsonPtr& json) {
  const PriceVariantWire variant(json);
  return {variant.credits().value_or(0), jsonStringOr(variant, "label")};
}

PriceRow PriceRow::fromJson(const JsonPtr& json) {
  const PriceRowWire row(json);
  // The values must follow the field order in the header. Swapping bandCredits and bandPages would
  // still compile, as both are optional integers.
  return {jsonStringOr(row, "label"), jsonStringAt(row, "detail"),
          jsonStringOr(row, "icon"),  row.credits().value_or(0),
          onlyTrue(row.free()),       valuesFrom<PriceVariant>(row.variants()),
          row.bandCredits(),          row.bandPages()};
}

// Presence is tested before each value is read, since reading an empty optional is undefined.
bool PriceRow::hasPageBand() const { return bandCredits && *bandCredits > 0 && bandPages && *bandPages > 0; }

PriceGroup PriceGroup::fromJson(const JsonPtr& json) {
  const PriceGroupWire group(json);
  return {jsonStringOr(group, "title"), valuesFrom<PriceRow>(group.rows())};
}

PriceList PriceList::fromJson(const JsonPtr& json) {
  const PriceListWire list(json);
  return {valuesFrom<PriceGroup>(list.groups()), jsonStringAt(list, "footnote")};
}

// The pointer made here has no owner and only borrows json, which must stay alive until the call
// returns.
PriceList PriceList::fromJson(const Json& json) { return fromJson(JsonPtr(JsonPtr(), &json)); }

LabMember LabMember::fromJson(const JsonPtr& json) {
  const BillingOrganizationMemberWire member(json);
  // Cap and remaining stay optional so that none differs from 0, while a missing spent or held
  // counts as 0.
  return {
      jsonStringOr(member, "name"), jsonStringOr(member, "email"), member.role() == QLatin1String("owner"),
      member.monthlyCreditCap(),    member.spent().value_or(0),    member.held().value_or(0),
      member.remaining(),           unlessFalse(member.active())};
}

LabPool LabPool::fromJson(const JsonPtr& json) {
  const BillingOrganizationWire pool(json);
  return {jsonStringOr(pool, "name"),           jsonStringOr(pool, "owner_name"),
          pool.seatCount().value_or(0),         pool.allowancePerSeat().value_or(0),
          pool.monthlyAllowance().value_or(0),  pool.balance().value_or(0),
          timeOf(pool.periodStart()),           timeOf(pool.periodEnd()),
          valuesFrom<LabMember>(pool.members())};
}

LabPool LabPool::fromJson(const Json& json) { return fromJson(JsonPtr(JsonPtr(), &json)); }

}  // namespace quorvel
