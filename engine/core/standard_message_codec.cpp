/*
 * Writes a MessageValue as tagged bytes and reads it back. MessageWriter appends to one buffer and
 * calls itself for the contents of lists and maps; MessageReader moves one position through a
 * borrowed buffer and recurses through readValue, which counts the depth. A failed read sets a
 * flag that makes later reads fail too. encodeMessage and decodeMessage wrap the two for a single
 * value.
 */
#include "engine/core/standard_message_codec.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <stdexcept>

namespace quorvel::engine {
namespace {

// These numbers are the wire format, used by both writer and reader; changing one makes bytes from
// a build with the old number unreadable or misread.
enum Tag : std::uint8_t {
  kNull = 0,
  kTrue = 1,
  kFalse = 2,
  kInt32 = 3,
  kInt64 = 4,
  kReal = 5,
  kText = 6,
  kBytes = 7,
  kList = 8,
  kMap = 9,
};

// Appends the low count bytes of bits, lowest first: 0x1234 with count 4 gives 0x34, 0x12, 0, 0.
// Shifting makes the result independent of the host's byte order.
void appendLittleEndian(MessageBytes& out, std::uint64_t bits, int count) {
  for (int i = 0; i < count; ++i) out.push_back(static_cast<std::uint8_t>(bits >> (8 * i)));
}

}  // namespace

void MessageWriter::writeSize(std::size_t size) {
  // Must come before the cast below, which would cut a larger size to its low 32 bits.
  if (size > std::numeric_limits<std::uint32_t>::max()) {
    throw std::length_error("A message value is too large to encode.");
  }
  auto rest = static_cast<std::uint32_t>(size);
  // The test is at the end so that size 0 still writes a byte. Size 300 gives 0xAC, its low seven
  // bits (44) with the 0x80 mark for more to come, then 0x02.
  do {
    auto byte = static_cast<std::uint8_t>(rest & 0x7F);
    rest >>= 7;
    if (rest != 0) byte |= 0x80;
    _bytes.push_back(byte);
  } while (rest != 0);
}

void MessageWriter::writeText(std::string_view text) {
  _bytes.push_back(kText);
  writeSize(text.size());
  _bytes.insert(_bytes.end(), text.begin(), text.end());
}

void MessageWriter::write(const MessageValue& value) {
  switch (value.kind()) {
    case MessageValue::Kind::null:
      _bytes.push_back(kNull);
      return;
    case MessageValue::Kind::boolean:
      _bytes.push_back(*value.boolean() ? kTrue : kFalse);
      return;
    case MessageValue::Kind::integer: {
      const std::int64_t number = *value.integer();
      if (number >= std::numeric_limits<std::int32_t>::min() &&
          number <= std::numeric_limits<std::int32_t>::max()) {
        _bytes.push_back(kInt32);
        // Negative numbers keep their 32-bit two's complement: -2 becomes 0xFFFFFFFE, written as
        // FE FF FF FF.
        appendLittleEndian(_bytes, static_cast<std::uint32_t>(static_cast<std::int32_t>(number)), 4);
      } else {
        _bytes.push_back(kInt64);
        appendLittleEndian(_bytes, static_cast<std::uint64_t>(number), 8);
      }
      return;
    }
    case MessageValue::Kind::real: {
      std::uint64_t bits = 0;
      // Copies the bit pattern, so -0.0 and the payload of a NaN reach the wire unchanged.
      std::memcpy(&bits, value.real(), sizeof bits);
      _bytes.push_back(kReal);
      appendLittleEndian(_bytes, bits, 8);
      return;
    }
    case MessageValue::Kind::string:
      writeText(*value.string());
      return;
    case MessageValue::Kind::bytes: {
      const auto& bytes = *value.bytes();
      _bytes.push_back(kBytes);
      writeSize(bytes.size());
      _bytes.insert(_bytes.end(), bytes.begin(), bytes.end());
      return;
    }
    case MessageValue::Kind::list:
      _bytes.push_back(kList);
      writeSize(value.list()->size());
      for (const auto& element : *value.list()) write(element);
      return;
    case MessageValue::Kind::map:
      _bytes.push_back(kMap);
      writeSize(value.map()->size());
      // A key may be of any kind, so it is written as a full value with its own tag.
      for (const auto& [key, element] : *value.map()) {
        write(key);
        write(element);
      }
      return;
  }
}

// Nothing clears the flag, so one failure ends the reader for good.
bool MessageReader::fail() {
  _failed = true;
  return false;
}

std::optional<std::uint8_t> MessageReader::readByte() {
  if (_failed || _position >= _bytes.size()) {
    fail();
    return std::nullopt;
  }
  return _bytes[_position++];
}

std::optional<std::size_t> MessageReader::readSize() {
  std::uint64_t size = 0;
  // Takes at most five bytes, with shifts 0 to 28. A fifth byte that still has its 0x80 bit set
  // ends the loop and fails.
  for (int shift = 0; shift < 35; shift += 7) {
    const auto byte = readByte();
    if (!byte) return std::nullopt;
    size |= static_cast<std::uint64_t>(*byte & 0x7F) << shift;
    if ((*byte & 0x80) == 0) {
      // Five groups of seven bits can hold 35 bits, so the 64-bit sum may exceed the 32 allowed.
      if (size > std::numeric_limits<std::uint32_t>::max()) break;
      // Every byte, element or entry needs at least one byte of input, so a
      // size beyond what is left is malformed (and never allocated).
      if (size > _bytes.size() - _position) break;
      return static_cast<std::size_t>(size);
    }
  }
  fail();
  return std::nullopt;
}

// A count is checked against the bytes left, but lists nested inside each
// other could each claim those same bytes; the room reserved for all of them
// together is held to the message's size, so a hostile nesting of counts
// cannot reserve the message's size once per level.
std::size_t MessageReader::reservation(std::size_t count) {
  // In a 10-byte message an outer count of 8 is granted in full, and a nested count of 6 gets the
  // remaining 2. A smaller grant loses no elements, since the vector still grows as they are
  // added.
  const std::size_t granted = std::min(count, _reservable);
  _reservable -= granted;
  return granted;
}

std::optional<MessageValue> MessageReader::read() { return readValue(0); }

std::optional<MessageValue> MessageReader::readValue(int depth) {
  // The outermost value has depth 0, so depth 128 is accepted and 129 refused. This bounds the
  // recursion, and with it the stack that nested input can use.
  if (depth > kMaxDepth) {
    fail();
    return std::nullopt;
  }
  const auto tag = readByte();
  if (!tag) return std::nullopt;
  const auto readFixed = [this](int count) -> std::optional<std::uint64_t> {
    // The subtraction cannot wrap, because _position never moves past the end.
    if (_failed || _bytes.size() - _position < static_cast<std::size_t>(count)) {
      fail();
      return std::nullopt;
    }
    std::uint64_t bits = 0;
    for (int i = 0; i < count; ++i) bits |= static_cast<std::uint64_t>(_bytes[_position++]) << (8 * i);
    return bits;
  };
  switch (*tag) {
    case kNull:
      return MessageValue();
    case kTrue:
      return MessageValue(true);
    case kFalse:
      return MessageValue(false);
    case kInt32: {
      const auto bits = readFixed(4);
      if (!bits) return std::nullopt;
      // Taken as signed before it is widened, so FE FF FF FF gives -2 and not 4294967294.
      return MessageValue(static_cast<std::int32_t>(static_cast<std::uint32_t>(*bits)));
    }
    case kInt64: {
      const auto bits = readFixed(8);
      if (!bits) return std::nullopt;
      return MessageValue(static_cast<std::int64_t>(*bits));
    }
    case kReal: {
      const auto bits = readFixed(8);
      if (!bits) return std::nullopt;
      double number = 0;
      std::memcpy(&number, &*bits, sizeof number);
      return MessageValue(number);
    }
    case kText:
    case kBytes: {
      const auto size = readSize();
      if (!size) return std::nullopt;
      const auto* begin = _bytes.data() + _position;
      // readSize has already checked that this many bytes are left. The value built below copies
      // them, so it does not depend on the buffer afterwards.
      _position += *size;
      if (*tag == kText) return MessageValue(std::string(reinterpret_cast<const char*>(begin), *size));
      return MessageValue(MessageBytes(begin, begin + *size));
    }
    case kList: {
      const auto count = readSize();
      if (!count) return std::nullopt;
      MessageList list;
      list.reserve(reservation(*count));
      for (std::size_t i = 0; i < *count; ++i) {
        auto element = readValue(depth + 1);
        if (!element) return std::nullopt;
        list.push_back(std::move(*element));
      }
      return MessageValue(std::move(list));
    }
    case kMap: {
      const auto count = readSize();
      if (!count) return std::nullopt;
      MessageMap map;
      map.reserve(reservation(*count));
      // An entry takes at least two bytes but readSize asks for only one, so a count that is too
      // high can get this far; a read in the loop then fails.
      for (std::size_t i = 0; i < *count; ++i) {
        auto key = readValue(depth + 1);
        if (!key) return std::nullopt;
        auto element = readValue(depth + 1);
        if (!element) return std::nullopt;
        map.emplace_back(std::move(*key), std::move(*element));
      }
      return MessageValue(std::move(map));
    }
    // An unknown tag does not tell how long its value is, so there is no way to skip it and go on.
    default:
      fail();
      return std::nullopt;
  }
}

MessageBytes encodeMessage(const MessageValue& value) {
  MessageWriter writer;
  writer.write(value);
  return writer.take();
}

std::optional<MessageValue> decodeMessage(std::span<const std::uint8_t> bytes) {
  MessageReader reader(bytes);
  auto value = reader.read();
  // The bytes 0, 0 hold a null and one byte too many, so they give none.
  if (!value || !reader.atEnd()) return std::nullopt;
  return value;
}

}  // namespace quorvel::engine
