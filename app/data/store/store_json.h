#pragma once

// How the store turns its JSON columns into values and back (for the store's
// own source files).

#include <QString>

#include <optional>
#include <stdexcept>

#include "models/json.h"
#include "models/json_reading.h"
#include "models/outside_json.h"

namespace quorvel::store {

// The object stored in a json or payload column; throws when the text is not
// one JSON object. Most columns hold the service's records as they came, so
// they are read with the depth limit of outside JSON: a damaged or altered
// file must not overflow the stack either.
inline Json parseObject(const QString& text) {
  std::optional<Json> value = tryParseOutsideJson(text.toUtf8());
  if (!value || !value->is_object()) throw std::runtime_error("A stored JSON value is not an object.");
  return std::move(*value);
}

// Compact JSON text, keys in the object's order: the same bytes each time, so
// a value read back and written again compares equal.
inline QString dumpJson(const Json& value) { return QString::fromStdString(value.dump()); }

inline std::string utf8(const QString& text) { return text.toStdString(); }

// A member of an object, or null when the value is no object or lacks it.
inline const Json& member(const Json& object, const char* key) { return jsonMember(object, key); }

}  // namespace quorvel::store
