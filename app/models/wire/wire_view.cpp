/*
 * Implements the leaf conversions and the key lookup behind WireView::read. The lookup yields a
 * pointer or nothing, and the conversion then checks the JSON type before reading. Text never
 * becomes a number or a flag; only numbers convert among themselves, with reals cut to integers.
 */
#include "models/wire/wire_view.h"

#include <cmath>
#include <limits>

#include "models/truncated_integer.h"

namespace quorvel {
namespace wire {

std::optional<QString> Text::from(const JsonPtr&, const Json& value) {
  if (!value.is_string()) return std::nullopt;
  const auto& text = value.get_ref<const std::string&>();
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

std::optional<bool> Boolean::from(const JsonPtr&, const Json& value) {
  if (!value.is_boolean()) return std::nullopt;
  return value.get<bool>();
}

std::optional<qint64> Integer::from(const JsonPtr&, const Json& value) {
  switch (value.type()) {
    case Json::value_t::number_integer:
      return value.get<std::int64_t>();
    case Json::value_t::number_unsigned: {
      const auto number = value.get<std::uint64_t>();
      // Above 9223372036854775807 the cast would no longer keep the value, so 18446744073709551615
      // reads as absent.
      if (number > static_cast<std::uint64_t>(std::numeric_limits<qint64>::max())) return std::nullopt;
      return static_cast<qint64>(number);
    }
    case Json::value_t::number_float:
      // A real number beyond the 64-bit range has no integer reading and is
      // absent rather than a wrapped value.
      return truncatedInteger(value.get<double>());
    default:
      return std::nullopt;
  }
}

std::optional<double> Real::from(const JsonPtr&, const Json& value) {
  if (!value.is_number()) return std::nullopt;
  return value.get<double>();
}

std::optional<JsonPtr> Object::from(const JsonPtr& owner, const Json& value) {
  if (!value.is_object()) return std::nullopt;
  // Share the nested object itself, kept alive by the parent's ownership.
  return JsonPtr(owner, &value);
}

}  // namespace wire

const Json& WireView::json() const {
  // Static, so the returned reference outlives the call even for a view over nothing.
  static const Json null;
  return _object ? *_object : null;
}

const Json* WireView::lookup(std::string_view key) const {
  // A view can be built over a list or a scalar, where a key has no meaning, so those read as
  // absent too.
  if (!_object || !_object->is_object()) return nullptr;
  const auto it = _object->find(key);
  if (it == _object->end() || it->is_null()) return nullptr;
  return &*it;
}

}  // namespace quorvel
