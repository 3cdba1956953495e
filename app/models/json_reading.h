#pragma once

// Reading members of JSON objects that this program stored or received, for
// code that has no wire record to read them through (payloads of queued
// writes, conflict records). Lenient like json_helpers.h: a missing key and a
// JSON null read alike.

#include <QString>

#include <optional>

#include "models/json.h"
#include "models/json_helpers.h"

namespace quorvel {

// A member of an object; a JSON null when the value is no object or lacks the
// key.
inline const Json& jsonMember(const Json& object, const char* key) {
  static const Json null;
  if (!object.is_object()) return null;
  const auto found = object.find(key);
  return found == object.end() ? null : *found;
}

// The text form of a value (see jsonString); empty where jsonString gives absent.
inline QString jsonText(const Json& value) { return jsonString(value).value_or(QString()); }

// A number as an integer (see jsonInt); absent for null and for anything that
// is no number, so a value of an odd type reads as missing.
inline std::optional<qint64> jsonNumber(const Json& value) {
  if (!value.is_number()) return std::nullopt;
  return jsonInt(value);
}

}  // namespace quorvel
