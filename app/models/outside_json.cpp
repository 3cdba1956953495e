#include "models/outside_json.h"

#include <string>

namespace quorvel {
namespace {

using DomBuilder = nlohmann::detail::json_sax_dom_parser<Json>;

// nlohmann's own tree builder with a count of the open objects and lists: the
// parse stops at the first one past the limit, before anything deeper exists.
// The parser itself keeps its nesting on the heap, so only what is built is at
// risk.
class DepthLimitedBuilder : public DomBuilder {
 public:
  explicit DepthLimitedBuilder(Json& root) : DomBuilder(root, true) {}

  bool start_object(std::size_t elements) { return open() && DomBuilder::start_object(elements); }
  bool start_array(std::size_t elements) { return open() && DomBuilder::start_array(elements); }
  bool end_object() {
    --_depth;
    return DomBuilder::end_object();
  }
  bool end_array() {
    --_depth;
    return DomBuilder::end_array();
  }

  [[nodiscard]] bool tooDeep() const { return _tooDeep; }

 private:
  bool open() {
    if (++_depth <= maxOutsideJsonDepth) return true;
    _tooDeep = true;
    return false;
  }

  std::size_t _depth = 0;
  bool _tooDeep = false;
};

}  // namespace

JsonDepthError::JsonDepthError()
    : Json::exception(
          // nlohmann's own id for a parse error, so the error reads as one.
          101, ("JSON nested deeper than " + std::to_string(maxOutsideJsonDepth) + " levels").c_str()) {}

Json parseOutsideJson(QByteArrayView bytes) {
  Json root;
  DepthLimitedBuilder builder(root);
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
