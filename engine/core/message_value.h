#pragma once

// The values that cross a method channel: null, booleans, integers, real
// numbers, text (UTF-8 bytes, not validated here), byte lists, lists and maps.
// Plain C++ so the Linux engine and the Windows units share one definition.

#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace quorvel::engine {

class MessageValue;

using MessageBytes = std::vector<std::uint8_t>;
using MessageList = std::vector<MessageValue>;
// Maps keep their entries in the order they were written or decoded.
using MessageMap = std::vector<std::pair<MessageValue, MessageValue>>;

class MessageValue {
 public:
  enum class Kind { null, boolean, integer, real, string, bytes, list, map };

  MessageValue() = default;
  MessageValue(std::nullptr_t) {}
  MessageValue(bool value) : _storage(value) {}
  template <class Integer,
            std::enable_if_t<std::is_integral_v<Integer> && !std::is_same_v<Integer, bool>, int> = 0>
  MessageValue(Integer value) : _storage(static_cast<std::int64_t>(value)) {}
  MessageValue(double value) : _storage(value) {}
  MessageValue(const char* value) : _storage(std::string(value)) {}
  MessageValue(std::string_view value) : _storage(std::string(value)) {}
  MessageValue(std::string value) : _storage(std::move(value)) {}
  MessageValue(MessageBytes value) : _storage(std::move(value)) {}
  MessageValue(MessageList value) : _storage(std::move(value)) {}
  MessageValue(MessageMap value) : _storage(std::move(value)) {}

  [[nodiscard]] Kind kind() const { return static_cast<Kind>(_storage.index()); }
  [[nodiscard]] bool isNull() const { return kind() == Kind::null; }

  // Each accessor gives null when the value is of another kind.
  [[nodiscard]] const bool* boolean() const { return std::get_if<bool>(&_storage); }
  [[nodiscard]] const std::int64_t* integer() const { return std::get_if<std::int64_t>(&_storage); }
  [[nodiscard]] const double* real() const { return std::get_if<double>(&_storage); }
  [[nodiscard]] const std::string* string() const { return std::get_if<std::string>(&_storage); }
  [[nodiscard]] const MessageBytes* bytes() const { return std::get_if<MessageBytes>(&_storage); }
  [[nodiscard]] const MessageList* list() const { return std::get_if<MessageList>(&_storage); }
  [[nodiscard]] const MessageMap* map() const { return std::get_if<MessageMap>(&_storage); }

  // The value stored under a text key of a map; null when this is not a map
  // or has no such key (the first entry wins when a key repeats).
  [[nodiscard]] const MessageValue* find(std::string_view key) const;

  // Reals compare bit for bit, so NaN equals itself and 0.0 differs from -0.0.
  friend bool operator==(const MessageValue& a, const MessageValue& b);

 private:
  std::variant<std::monostate, bool, std::int64_t, double, std::string, MessageBytes, MessageList, MessageMap>
      _storage;
};

}  // namespace quorvel::engine
