/*
 * Turns method calls and their answers into bytes and back, with MessageWriter and MessageReader
 * handling the values inside. Decoding reads the parts in the order encoding wrote them and
 * accepts a buffer only when it is used up exactly. A malformed call decodes to none, a malformed
 * answer to an error response.
 */
#include "engine/core/method_codec.h"

#include <stdexcept>

#include "engine/core/standard_message_codec.h"

namespace quorvel::engine {
namespace {

// Written raw as the first byte of an answer, so it is not a value tag: 1 means an error here, but
// true as a tag.
enum Envelope : std::uint8_t { kSuccess = 0, kError = 1, kNotImplemented = 2 };

MethodResponse malformedResponse() {
  return MethodResponse::error(kMalformedMessageCode, "The answer could not be read.");
}

}  // namespace

MessageBytes encodeMethodCall(const MethodCall& call) {
  MessageWriter writer;
  writer.writeText(call.method);
  writer.write(call.arguments);
  return writer.take();
}

std::optional<MethodCall> decodeMethodCall(std::span<const std::uint8_t> bytes) {
  MessageReader reader(bytes);
  auto method = reader.read();
  // The name must be text: the bytes 1, 0 hold two readable values, true and null, but are no
  // call.
  if (!method || method->string() == nullptr) return std::nullopt;
  auto arguments = reader.read();
  if (!arguments || !reader.atEnd()) return std::nullopt;
  return MethodCall{*method->string(), std::move(*arguments)};
}

MessageBytes encodeResponse(const MethodResponse& response) {
  MessageWriter writer;
  switch (response.kind) {
    case MethodResponse::Kind::success:
      writer.writeByte(kSuccess);
      writer.write(response.value);
      break;
    case MethodResponse::Kind::error:
      writer.writeByte(kError);
      writer.writeText(response.code);
      writer.writeText(response.message);
      writer.write(response.value);
      break;
    case MethodResponse::Kind::notImplemented:
      writer.writeByte(kNotImplemented);
      break;
    case MethodResponse::Kind::missingPlugin:
      // This kind has no envelope byte; decodeResponse knows it by a null pointer instead.
      throw std::logic_error("A missing plug-in is answered with no message, not an envelope.");
  }
  return writer.take();
}

MethodResponse decodeResponse(const MessageBytes* bytes) {
  if (bytes == nullptr) return MethodResponse::missingPlugin();
  MessageReader reader(*bytes);
  const auto envelope = reader.readByte();
  if (!envelope) return malformedResponse();
  switch (*envelope) {
    case kSuccess: {
      auto value = reader.read();
      if (!value || !reader.atEnd()) return malformedResponse();
      return MethodResponse::success(std::move(*value));
    }
    case kError: {
      // A failed reader stays failed and its later reads give none, so all three parts can be read
      // first and checked together.
      auto code = reader.read();
      auto message = reader.read();
      auto details = reader.read();
      if (!code || !message || !details || !reader.atEnd() || code->string() == nullptr ||
          message->string() == nullptr) {
        return malformedResponse();
      }
      return MethodResponse::error(*code->string(), *message->string(), std::move(*details));
    }
    case kNotImplemented:
      // This envelope has no body, so the bytes 2, 0 are malformed.
      if (!reader.atEnd()) return malformedResponse();
      return MethodResponse::notImplemented();
    default:
      return malformedResponse();
  }
}

}  // namespace quorvel::engine
