#pragma once

// Builds lists of domain values, through their fromJson, over the list getters
// of the wire views: one value per element that the view kept (the JSON
// objects, in the order sent), an empty list when the member is missing or not
// a list.

#include <QList>

#include <optional>

#include "models/json.h"

namespace quorvel {

template <class Value, class Record>
QList<Value> valuesFrom(const std::optional<QList<Record>>& records) {
  QList<Value> out;
  if (!records) return out;
  out.reserve(records->size());
  for (const auto& record : *records) out.append(Value::fromJson(record.shared()));
  return out;
}

// The shared object of an optional nested view; null when it is absent, which
// the values read as an empty object.
template <class Record>
JsonPtr sharedOf(const std::optional<Record>& record) {
  return record ? record->shared() : JsonPtr();
}

}  // namespace quorvel
