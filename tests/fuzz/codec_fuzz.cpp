// The message codec over any bytes, as a channel message arrives from the
// other side: read as one value, as a method call, as an answer envelope and
// as a run of values. Whatever decodes must encode and decode back to the
// same value, so a reader and writer that disagree are caught too.

#include <cstdlib>
#include <span>

#include "engine/core/method_codec.h"
#include "engine/core/standard_message_codec.h"
#include "fuzz_target.h"

namespace quorvel::engine {
namespace {

void roundTripValue(const std::span<const std::uint8_t> bytes) {
  const std::optional<MessageValue> value = decodeMessage(bytes);
  if (!value) return;
  const MessageBytes encoded = encodeMessage(*value);
  const std::optional<MessageValue> again = decodeMessage(encoded);
  require(again.has_value() && *again == *value);
}

void roundTripCall(const std::span<const std::uint8_t> bytes) {
  const std::optional<MethodCall> call = decodeMethodCall(bytes);
  if (!call) return;
  const MessageBytes encoded = encodeMethodCall(*call);
  const std::optional<MethodCall> again = decodeMethodCall(encoded);
  require(again.has_value() && again->method == call->method && again->arguments == call->arguments);
}

void roundTripResponse(const MessageBytes& bytes) {
  const MethodResponse response = decodeResponse(&bytes);
  require(response.kind != MethodResponse::Kind::missingPlugin);
  const MessageBytes encoded = encodeResponse(response);
  require(decodeResponse(&encoded) == response);
}

void readRun(const std::span<const std::uint8_t> bytes) {
  MessageReader reader(bytes);
  while (!reader.atEnd()) {
    if (!reader.read()) {
      require(reader.failed());
      return;
    }
  }
  require(!reader.failed());
}

}  // namespace
}  // namespace quorvel::engine

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  quorvel::engine::roundTripValue(bytes);
  quorvel::engine::roundTripCall(bytes);
  quorvel::engine::roundTripResponse(quorvel::engine::MessageBytes(bytes.begin(), bytes.end()));
  quorvel::engine::readRun(bytes);
  return 0;
}
