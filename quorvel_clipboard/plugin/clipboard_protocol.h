#pragma once

// The clipboard channel's names and answers, the same on both forms.

#include <string>

#include "engine/core/message_value.h"

namespace quorvel {

inline constexpr char kClipboardChannel[] = "quorvel/clipboard";
inline constexpr char kClipboardPluginName[] = "QuorvelClipboardPlugin";

inline constexpr char kClipboardUnavailable[] = "clipboard-unavailable";
inline constexpr char kInvalidClipboardArguments[] = "invalid-arguments";
inline constexpr char kClipboardBusy[] = "The clipboard is busy.";
inline constexpr char kClipboardNotWritten[] = "The clipboard could not be written.";
inline constexpr char kHtmlAndTextRequired[] = "HTML and text are required.";
inline constexpr char kClipboardPayloadInvalid[] = "The clipboard payload is invalid.";

// The text stored under the key, or null when the arguments are not a map,
// the key is missing or its value is not text.
inline const std::string* StringArgument(const engine::MessageValue& arguments, std::string_view key) {
  const auto* value = arguments.find(key);
  return value == nullptr ? nullptr : value->string();
}

}  // namespace quorvel
