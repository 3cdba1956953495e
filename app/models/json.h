#pragma once

// The JSON types every layer shares. Service JSON is kept as nlohmann's
// ordered_json so key order and the integer/real distinction survive a round
// trip, and it is shared immutably: whoever decoded an object owns it, views and
// values hold it through JsonPtr.

#include <nlohmann/json.hpp>

#include <memory>

namespace quorvel {

using Json = nlohmann::ordered_json;
using JsonPtr = std::shared_ptr<const Json>;

// Takes ownership of a decoded value for sharing between views and values.
inline JsonPtr shareJson(Json value) { return std::make_shared<const Json>(std::move(value)); }

}  // namespace quorvel
