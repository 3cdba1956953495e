/*
 * Looks up map entries by text key, and compares two values first by kind, then by content.
 */
#include "engine/core/message_value.h"

#include <cstring>

namespace quorvel::engine {

const MessageValue* MessageValue::find(std::string_view key) const {
  const auto* entries = map();
  if (entries == nullptr) return nullptr;
  for (const auto& [entryKey, value] : *entries) {
    const auto* text = entryKey.string();
    // Keys of other kinds are passed over.
    if (text != nullptr && *text == key) return &value;
  }
  return nullptr;
}

bool operator==(const MessageValue& a, const MessageValue& b) {
  if (a.kind() != b.kind()) return false;
  // The variant would compare doubles with ==, under which NaN differs from itself.
  if (a.kind() == MessageValue::Kind::real) {
    return std::memcmp(a.real(), b.real(), sizeof(double)) == 0;
  }
  return a._storage == b._storage;
}

}  // namespace quorvel::engine
