#pragma once

// Reading a document node's JSON: its type, children and attributes, each
// answering an empty value for a node or attribute of the wrong shape.

#include <QString>

#include <optional>

#include "models/json.h"

namespace quorvel {

[[nodiscard]] QString plainNodeType(const Json& node);
// The node's children; an empty array when it has none.
[[nodiscard]] const Json& plainNodeContent(const Json& node);
[[nodiscard]] Json plainNodeAttrs(const Json& node);
// A string or number attribute as text; empty when absent or null.
[[nodiscard]] QString plainTextAttr(const Json& attrs, const char* key);
[[nodiscard]] std::optional<double> plainNumberAttr(const Json& attrs, const char* key);

}  // namespace quorvel
