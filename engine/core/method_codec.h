#pragma once

// The standard method codec on top of the message encoding: a call is the
// method name (text) followed by its arguments (one value); an answer is an
// envelope whose first byte tells its kind:
//   0 success, then the result value;
//   1 error, then the code and the message (texts) and the details (a value);
//   2 the method is not implemented.

#include <optional>
#include <span>
#include <string>

#include "engine/core/message_value.h"

namespace quorvel::engine {

struct MethodCall {
  std::string method;
  MessageValue arguments;
};

struct MethodResponse {
  enum class Kind {
    success,
    error,
    notImplemented,
    // No handler listens on the channel (the answer is no message at all).
    missingPlugin,
  };

  Kind kind = Kind::success;
  MessageValue value;  // the result, or the details of an error
  std::string code;
  std::string message;

  static MethodResponse success(MessageValue value = {}) { return {Kind::success, std::move(value), {}, {}}; }
  static MethodResponse error(std::string code, std::string message, MessageValue details = {}) {
    return {Kind::error, std::move(details), std::move(code), std::move(message)};
  }
  static MethodResponse notImplemented() { return {Kind::notImplemented, {}, {}, {}}; }
  static MethodResponse missingPlugin() { return {Kind::missingPlugin, {}, {}, {}}; }

  friend bool operator==(const MethodResponse&, const MethodResponse&) = default;
};

// The code of the error that answers a message that is not a method call, or
// an answer that is not an envelope.
inline constexpr char kMalformedMessageCode[] = "malformed-message";

MessageBytes encodeMethodCall(const MethodCall& call);
std::optional<MethodCall> decodeMethodCall(std::span<const std::uint8_t> bytes);

// missingPlugin is not an envelope: it is sent as no message.
MessageBytes encodeResponse(const MethodResponse& response);
// No message decodes as missingPlugin; bytes that are not an envelope decode as
// an error with kMalformedMessageCode.
MethodResponse decodeResponse(const MessageBytes* bytes);

}  // namespace quorvel::engine
