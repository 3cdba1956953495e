#pragma once

// The engine's standard binary message encoding. Every value starts with one
// tag byte:
//   0 null, 1 true, 2 false,
//   3 integer in 4 bytes, 4 integer in 8 bytes (little-endian two's complement;
//     the writer takes the short form whenever the value fits),
//   5 real: IEEE 754 binary64, little-endian,
//   6 text and 7 byte list: a size, then that many bytes,
//   8 list: a count, then the values,
//   9 map: a count, then key and value for each entry.
// Sizes and counts are unsigned LEB128 (7 bits a byte, low bits first) of at
// most 32 bits. The same file is compiled by every build, so both forms of the
// host read and write the same bytes.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "engine/core/message_value.h"

namespace quorvel::engine {

class MessageWriter {
 public:
  void write(const MessageValue& value);
  void writeText(std::string_view text);
  void writeByte(std::uint8_t byte) { _bytes.push_back(byte); }
  [[nodiscard]] MessageBytes take() { return std::move(_bytes); }

 private:
  void writeSize(std::size_t size);
  MessageBytes _bytes;
};

// Reads values one after another from a buffer it does not own. A read that
// fails (truncated input, unknown tag, a size past the end, nesting deeper than
// kMaxDepth) answers none and leaves the reader failed.
class MessageReader {
 public:
  static constexpr int kMaxDepth = 128;

  explicit MessageReader(std::span<const std::uint8_t> bytes) : _bytes(bytes) {}

  std::optional<MessageValue> read();
  std::optional<std::uint8_t> readByte();
  [[nodiscard]] bool atEnd() const { return _position == _bytes.size(); }
  [[nodiscard]] bool failed() const { return _failed; }

 private:
  std::optional<MessageValue> readValue(int depth);
  std::optional<std::size_t> readSize();
  std::size_t reservation(std::size_t count);
  bool fail();

  std::span<const std::uint8_t> _bytes;
  std::size_t _position = 0;
  // Elements of every list and map together: each takes at least one byte,
  // so an honest message never names more than it has bytes.
  std::size_t _reservable = _bytes.size();
  bool _failed = false;
};

MessageBytes encodeMessage(const MessageValue& value);
// One value filling the whole buffer; none for malformed or trailing bytes.
std::optional<MessageValue> decodeMessage(std::span<const std::uint8_t> bytes);

}  // namespace quorvel::engine
