#include "models/outside_json.h"

#include <QByteArray>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quorvel {
namespace {

// Builds the tree from nlohmann's parse events, keeping each object's keys in
// the order they came. nlohmann's own builder inserts every key through
// ordered_json's map, which first scans all keys already in the object for a
// duplicate, so an object of n keys costs n^2/2 comparisons; here a key is
// appended at once unless a small per-object bit set of key hashes says it may
// repeat one, and only then is the object searched. A repeated key keeps its
// first place and takes the last value, as with nlohmann's builder.
//
// It also counts the open objects and lists: the parse stops at the first one
// past the limit, before anything deeper exists. The parser itself keeps its
// nesting on the heap, so only what is built is at risk.
class OrderedBuilder {
 public:
  explicit OrderedBuilder(Json& root) : _root(root) {}

  bool null() { return place(nullptr); }
  bool boolean(bool value) { return place(value); }
  bool number_integer(Json::number_integer_t value) { return place(value); }
  bool number_unsigned(Json::number_unsigned_t value) { return place(value); }
  bool number_float(Json::number_float_t value, const Json::string_t& /*text*/) { return place(value); }
  bool string(Json::string_t& value) { return place(std::move(value)); }
  bool binary(Json::binary_t& value) { return place(Json::binary(std::move(value))); }

  bool start_object(std::size_t /*elements*/) { return open(Json::value_t::object, false); }
  bool start_array(std::size_t /*elements*/) { return open(Json::value_t::array, true); }
  bool end_object() { return close(); }
  bool end_array() { return close(); }

  bool key(Json::string_t& name) {
    Open& object = _open.back();
    auto& members = object.value->get_ref<Json::object_t&>();
    const std::size_t hash = std::hash<std::string_view>{}(name);
    const std::uint64_t bit = std::uint64_t(1) << (hash & 63);
    std::uint64_t& word = object.seen[(hash >> 6) % std::size(object.seen)];
    if (word & bit) {
      for (auto& member : members) {
        if (member.first == name) {
          _member = &member.second;
          return true;
        }
      }
    }
    word |= bit;
    members.emplace_back(std::move(name), nullptr);
    _member = &members.back().second;
    return true;
  }

  template <class Exception>
  bool parse_error(std::size_t /*position*/, const std::string& /*token*/, const Exception& error) {
    throw error;
  }

  [[nodiscard]] bool tooDeep() const { return _tooDeep; }

 private:
  struct Open {
    Json* value;
    bool array;
    std::uint64_t seen[4] = {};
  };

  // Puts a value where the parse stands: the root, the next item of the open
  // list, or the member whose key came last.
  template <class Value>
  Json* put(Value&& value) {
    if (_open.empty()) {
      _root = Json(std::forward<Value>(value));
      return &_root;
    }
    if (_open.back().array) {
      auto& items = _open.back().value->get_ref<Json::array_t&>();
      items.emplace_back(std::forward<Value>(value));
      return &items.back();
    }
    *_member = Json(std::forward<Value>(value));
    return _member;
  }

  template <class Value>
  bool place(Value&& value) {
    put(std::forward<Value>(value));
    return true;
  }

  bool open(Json::value_t type, bool array) {
    if (_open.size() >= maxOutsideJsonDepth) {
      _tooDeep = true;
      return false;
    }
    // The parent cannot grow while this value is open, so the pointer holds.
    _open.push_back({put(type), array});
    return true;
  }

  bool close() {
    _open.pop_back();
    return true;
  }

  Json& _root;
  std::vector<Open> _open;
  Json* _member = nullptr;
  bool _tooDeep = false;
};

}  // namespace

JsonDepthError::JsonDepthError()
    : Json::exception(
          // nlohmann's own id for a parse error, so the error reads as one.
          101, QByteArray("JSON nested deeper than ")
                   .append(QByteArray::number(qulonglong(maxOutsideJsonDepth)))
                   .append(" levels")
                   .constData()) {}

Json parseOutsideJson(QByteArrayView bytes) {
  Json root;
  OrderedBuilder builder(root);
  const char* begin = bytes.data();
  const char* end = begin + bytes.size();
  // A syntax error throws from the builder; a refusal of depth only stops it.
  const bool parsed = Json::sax_parse(begin, end, &builder);
  if (builder.tooDeep()) throw JsonDepthError();
  if (!parsed) {
    throw Json::parse_error::create(101, 0, "the JSON text could not be read",
                                    static_cast<const Json*>(nullptr));
  }
  return root;
}

std::optional<Json> tryParseOutsideJson(QByteArrayView bytes) {
  try {
    return parseOutsideJson(bytes);
  } catch (const Json::exception&) {
    return std::nullopt;
  }
}

}  // namespace quorvel
