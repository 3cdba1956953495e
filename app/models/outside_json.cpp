#include "models/outside_json.h"

#include <QByteArray>
#include <QHashFunctions>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

namespace quorvel {
namespace {

// Seeded per process, so that a hostile answer cannot choose keys that all
// land on one slot of the index.
std::size_t outsideKeyHash(const std::string& name) {
  return qHash(QByteArrayView(name.data(), qsizetype(name.size())), QHashSeed::globalSeed());
}

// Builds the tree from nlohmann's parse events, keeping each object's keys in
// the order they came. nlohmann's own builder inserts every key through
// ordered_json's map, which scans all keys already in the object for a
// duplicate (n^2/2 comparisons for n keys) and, as the map's vector grows,
// copies every member built so far with all it holds, because a member's key
// is const and cannot be moved.
//
// Here an open object's members gather in a buffer of the builder's own, one
// for each depth and reused from object to object, and move into the object
// once, at its exact size, when it closes. A small object is searched for a
// repeated key only when a per-object bit set of key hashes says the key may
// repeat one; an object that outgrows what the bit set can tell apart gets a
// hash index of its members, so every key costs the same at any size. A
// repeated key keeps its first place and takes the last value, as with
// nlohmann's builder. A list left with much unused room gives it back when it
// closes.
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
    Level& level = _levels[_open.size() - 1];
    const std::size_t hash = outsideKeyHash(name);
    if (Json* repeated = level.find(name, hash)) {
      _member = repeated;
      return true;
    }
    level.members.emplace_back(std::move(name), nullptr);
    _member = &level.members.back().second;
    level.added(hash);
    return true;
  }

  template <class Exception>
  bool parse_error(std::size_t /*position*/, const std::string& /*token*/, const Exception& error) {
    throw error;
  }

  [[nodiscard]] bool tooDeep() const { return _tooDeep; }

 private:
  // The members of the object open at one depth. The key is not const here,
  // so growing the buffer moves members rather than copying them.
  struct Level {
    // Up to this many members a key that the bit set flags is searched for
    // in place; 256 bits over 64 keys give few false alarms.
    static constexpr std::size_t kSmall = 64;
    static constexpr std::uint32_t kEmpty = ~std::uint32_t(0);
    struct Slot {
      std::uint32_t hash = 0;
      std::uint32_t position = kEmpty;
    };

    std::vector<std::pair<std::string, Json>> members;
    std::uint64_t seen[4] = {};
    // Open addressing over the members' positions, kept at most half full;
    // empty while the object is small.
    std::vector<Slot> table;
    bool indexed = false;

    void start() {
      members.clear();
      std::fill(std::begin(seen), std::end(seen), 0);
      indexed = false;
    }

    Json* find(const std::string& name, std::size_t hash) {
      if (indexed) {
        const std::size_t mask = table.size() - 1;
        const auto shortHash = std::uint32_t(hash);
        for (std::size_t at = shortHash & mask;; at = (at + 1) & mask) {
          const Slot& slot = table[at];
          if (slot.position == kEmpty) return nullptr;
          if (slot.hash == shortHash && members[slot.position].first == name)
            return &members[slot.position].second;
        }
      }
      const std::uint64_t bit = std::uint64_t(1) << (hash & 63);
      if ((seen[(hash >> 6) % std::size(seen)] & bit) == 0) return nullptr;
      for (auto& member : members) {
        if (member.first == name) return &member.second;
      }
      return nullptr;
    }

    // Records the member just appended under `hash`.
    void added(std::size_t hash) {
      if (!indexed) {
        seen[(hash >> 6) % std::size(seen)] |= std::uint64_t(1) << (hash & 63);
        if (members.size() > kSmall) index();
        return;
      }
      if (members.size() * 2 > table.size()) {
        index();
        return;
      }
      enter(std::uint32_t(hash), std::uint32_t(members.size() - 1));
    }

    void index() {
      std::size_t size = 256;
      while (size < members.size() * 2) size *= 2;
      table.assign(size, Slot{});
      for (std::size_t i = 0; i < members.size(); ++i) {
        enter(std::uint32_t(outsideKeyHash(members[i].first)), std::uint32_t(i));
      }
      indexed = true;
    }

    void enter(std::uint32_t hash, std::uint32_t position) {
      const std::size_t mask = table.size() - 1;
      std::size_t at = hash & mask;
      while (table[at].position != kEmpty) at = (at + 1) & mask;
      table[at] = Slot{hash, position};
    }
  };

  struct Open {
    Json* value;
    bool array;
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
    // The list or member that holds this value cannot grow while it is open,
    // so the pointer holds. (Growing _levels moves each level's buffer whole.)
    _open.push_back({put(type), array});
    if (!array) {
      if (_levels.size() < _open.size()) _levels.resize(_open.size());
      _levels[_open.size() - 1].start();
    }
    return true;
  }

  bool close() {
    const Open closing = _open.back();
    if (closing.array) {
      // Growth by doubling leaves up to half a list unused.
      auto& items = closing.value->get_ref<Json::array_t&>();
      if (items.capacity() - items.size() > std::max<std::size_t>(4, items.size() / 4)) items.shrink_to_fit();
    } else {
      Level& level = _levels[_open.size() - 1];
      auto& members = closing.value->get_ref<Json::object_t&>();
      members.reserve(level.members.size());
      for (auto& [name, value] : level.members) members.emplace_back(std::move(name), std::move(value));
      level.members.clear();
    }
    _open.pop_back();
    return true;
  }

  Json& _root;
  std::vector<Open> _open;
  // Indexed by depth; only the entries of open objects are in use.
  std::vector<Level> _levels;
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
